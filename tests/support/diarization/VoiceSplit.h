#pragma once

#include <vector>

namespace testsupport::diarization {

// A linear discriminant between two voices' feature frames: weights over the features and a bias,
// positive for voice 1, scaled so the median frame's margin is 6 and a typical frame is decided
// firmly.
struct VoiceSplit {
    std::vector<float> voice;
    float bias = 0;
};

VoiceSplit splitVoices(const std::vector<std::vector<float>> (&speech)[2]);

}  // namespace testsupport::diarization
