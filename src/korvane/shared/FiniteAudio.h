#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// Audio holding a NaN or an infinite sample. Recognizers, voice-activity
// detection and diarizers refuse it rather than turn it into NaN scores or
// silently lost segments.
class NonFiniteAudioError : public platform::Error {
public:
    explicit NonFiniteAudioError(std::size_t index)
        : Error("Audio sample " + std::to_string(index) + " is not a finite number"), index_(index) {}
    // The first bad sample's index in the audio the caller passed.
    std::size_t index() const { return index_; }

private:
    std::size_t index_;
};

// The index of the first NaN or infinite sample; nothing when all are finite.
std::optional<std::size_t> firstNonFiniteSample(std::span<const float> samples);

// Throws NonFiniteAudioError for the first sample that is not finite.
inline void requireFiniteAudio(std::span<const float> samples) {
    if (auto index = firstNonFiniteSample(samples)) throw NonFiniteAudioError(*index);
}

// Replaces every NaN or infinite sample with silence; returns how many.
std::size_t silenceNonFiniteSamples(std::span<float> samples);

}  // namespace korvane
