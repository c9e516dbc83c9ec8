#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "platform/sys/Error.h"

namespace platform::audio {
class PcmBuffer;
}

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

// The same for the frames a file read into `buffer`, before any conversion: throws for the
// earliest frame in which any channel's sample is unusable, naming it as sample `firstFrame` + its
// position, the frame's index in the file.
void requireFiniteFrames(const platform::audio::PcmBuffer& buffer, std::size_t firstFrame);

// Replaces every unusable sample with silence; returns how many.
std::size_t silenceUnusableSamples(std::span<float> samples);

}  // namespace korvane
