#pragma once

#include <cstdint>

#include "korvane/shared/AudioSampleSource.h"

namespace korvane {

// Another source's samples, refused as they are read: a copy holding a NaN, an infinity or a
// far too large sample throws NonFiniteAudioError naming the first of them by its index in the
// source. A reader that takes the audio in order thus finds the first bad sample without a pass
// of its own over a long recording. Reads may run concurrently, as the source's may.
class FiniteAudioSampleSource final : public AudioSampleSource {
public:
    // `source` must outlive this view.
    explicit FiniteAudioSampleSource(const AudioSampleSource& source) : source_(source) {}

    std::int64_t sampleCount() const override { return source_.sampleCount(); }
    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override;

private:
    const AudioSampleSource& source_;
};

}  // namespace korvane
