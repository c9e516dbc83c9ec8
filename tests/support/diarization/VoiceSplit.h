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

// Phrases of both voices to learn a split from, none of them from a scored recording.
inline constexpr const char* trainingPhrases[] = {"a lovely morning in the yellow meadow", "we are waiting near the river all along",
                                                  "nobody ever wanted to leave the valley", "my neighbour rarely wears a woollen vest"};

// The mean of a frame's values.
float mean(const std::vector<float>& values);

}  // namespace testsupport::diarization
