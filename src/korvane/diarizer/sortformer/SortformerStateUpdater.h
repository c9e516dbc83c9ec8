#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/StreamingUpdateResult.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

struct SortformerStreamingState;

// Keeps the speaker cache and FIFO up to date between model calls: the chunk's core frames join
// the FIFO, the oldest FIFO frames spill into the speaker cache when the FIFO is over its length
// (silent ones also teach the mean silence embedding), and an overfull cache is compressed back to
// its length, keeping for each speaker the frames that speak for it most clearly plus a few
// silence slots. Holds no state of its own.
class SortformerStateUpdater {
public:
    // The configuration must be valid (SortformerConfig::validate).
    explicit SortformerStateUpdater(const SortformerConfig& config);

    // One update per model call, in chunk order. `chunk` holds the chunk's pre-encoder embeddings
    // (leftContext + core + rightContext frames); `preds` the model's probabilities for the cache
    // rows and FIFO rows it was given, then for the chunk's frames. Throws
    // SortformerError::insufficientChunkLength or insufficientPredsLength when they fall short.
    StreamingUpdateResult streamingUpdate(SortformerStreamingState& state, std::span<const float> chunk, std::span<const float> preds,
                                          std::int64_t leftContext, std::int64_t rightContext) const;

    static std::vector<float> applySigmoid(std::span<const float> values);

    const SortformerConfig& config() const { return config_; }

    // The compression's steps, open to tests. Scores and predictions are frame-major, numSpeakers
    // per frame.
    struct TopK {
        std::vector<std::int64_t> indices;
        std::vector<bool> isDisabled;
    };
    void updateSilenceProfile(SortformerStreamingState& state, std::span<const float> embs, std::span<const float> preds,
                              std::int64_t frameCount) const;
    void compressSpkcache(SortformerStreamingState& state) const;
    std::vector<float> getLogPredScores(std::span<const float> preds, std::int64_t frameCount) const;
    void disableLowScores(std::span<const float> preds, std::vector<float>& scores, std::int64_t frameCount,
                          std::int64_t minPosScores) const;
    void boostTopKScores(std::vector<float>& scores, std::int64_t frameCount, std::int64_t k, float scaleFactor) const;
    TopK getTopKIndices(std::span<const float> scores, std::int64_t frameCount, std::int64_t k) const;

private:
    AppLogger logger_;
    SortformerConfig config_;
};

}  // namespace korvane
