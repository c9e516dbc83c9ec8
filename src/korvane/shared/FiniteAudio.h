#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/sys/Error.h"

namespace korvane {

// The largest sample magnitude the analysers take: 2^32. It keeps integer PCM of any width
// stored unscaled as floats, while the squares and window sums of every front end stay far
// below the float range; samples near that range (1e38) turn power spectra into infinities
// and every score into NaN.
inline constexpr float maxSampleMagnitude = 4294967296.0f;

// Audio holding a NaN, an infinite sample or one beyond ±maxSampleMagnitude. Recognizers,
// voice-activity detection and diarizers refuse it rather than turn it into NaN scores or
// silently lost segments.
class NonFiniteAudioError : public platform::Error {
public:
    NonFiniteAudioError(std::size_t index, float value);
    // The first bad sample's index in the audio the caller passed.
    std::size_t index() const { return index_; }

private:
    std::size_t index_;
};

// The index of the first sample that is NaN, infinite or beyond ±maxSampleMagnitude;
// nothing when every sample is usable.
std::optional<std::size_t> firstUnusableSample(std::span<const float> samples);

// Throws NonFiniteAudioError for the first unusable sample, naming it as sample
// `firstIndex` + its position: the index in the whole audio when `samples` is a part of it.
void requireFiniteAudio(std::span<const float> samples, std::size_t firstIndex = 0);

// Replaces every unusable sample with silence; returns how many.
std::size_t silenceUnusableSamples(std::span<float> samples);

}  // namespace korvane
