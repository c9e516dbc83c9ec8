#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AppLogger.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// One 256-value speaker embedding per frame mask of a stretch of audio, as the embedding model
// gives it (not normalised).
class EmbeddingExtractor final {
public:
    static constexpr std::size_t windowSamples = 160000;
    static constexpr std::size_t embeddingLength = 256;

    explicit EmbeddingExtractor(std::shared_ptr<const platform::ml::Model> embeddingModel);

    // Masks summing below the minimum activity get 256 zeros without running the model. All masks
    // must have one length (else std::invalid_argument); an output without "embedding" or with
    // fewer than 256 values throws DiarizerError::embeddingExtractionFailed.
    std::vector<std::vector<float>> getEmbeddings(std::span<const float> audio, const std::vector<std::vector<float>>& masks,
                                                  float minActivityThreshold) const;

    // The audio from element 0 of a [3, 160000] buffer; shorter audio is repeated from its start
    // to fill the first 160000 values.
    static void fillWaveformBuffer(std::span<const float> audio, float* buffer, std::size_t bufferSize);

private:
    std::vector<float> extractEmbeddingOptimized(const platform::ml::MultiArray& output, std::size_t speakerIndex) const;

    std::shared_ptr<const platform::ml::Model> wespeakerModel_;
    AppLogger logger_;
    ANEMemoryOptimizer memoryOptimizer_;
};

}  // namespace korvane
