#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace korvane {

class AudioMelSpectrogram;
struct SortformerConfig;

// The log-mel features of one whole recording, cut into model chunks: each chunk is a core of
// chunkLen model frames with the left context before it (none for the first chunk) and the full
// right context after it. Frames after the last chunk that has its whole right context are never
// returned; nothing is padded.
class SortformerFeatureLoader {
public:
    struct Chunk {
        std::vector<float> chunkFeatures;  // melFeatures values per mel frame, left context first
        std::int64_t chunkLength = 0;      // mel frames in chunkFeatures
        std::int64_t leftOffset = 0;       // mel frames of left context
        std::int64_t rightOffset = 0;      // mel frames of right context
    };

    // Audio: 16 kHz mono samples. The configuration's sizes must be valid (SortformerConfig::validate).
    SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

    // How many chunks next() returns.
    std::int64_t numChunks() const { return numChunks_; }
    std::optional<Chunk> next();

    // The Sortformer front end: 128 bands, a 512-point transform, hop 160, a 400-sample symmetric
    // Hann window, pre-emphasis 0.97, additive log floor 2^-24; used in centred mode.
    static std::unique_ptr<AudioMelSpectrogram> makeMelSpectrogram();

private:
    std::int64_t numChunks_ = 0;
    std::int64_t lc_ = 0;
    std::int64_t rc_ = 0;
    std::int64_t chunkLen_ = 0;
    std::int64_t melFeatures_ = 0;
    std::vector<float> featSeq_;
    std::int64_t featLength_ = 0;
    std::int64_t featSeqLength_ = 0;
    std::int64_t startFeat_ = 0;
    std::int64_t endFeat_ = 0;
};

}  // namespace korvane
