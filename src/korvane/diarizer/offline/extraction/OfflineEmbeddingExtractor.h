#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/core/SegmentationChunk.h"
#include "korvane/diarizer/offline/core/SegmentationOutput.h"
#include "korvane/diarizer/offline/core/TimedEmbedding.h"
#include "korvane/diarizer/offline/extraction/PLDATransform.h"
#include "korvane/shared/AppLogger.h"
#include "platform/concurrency/Channel.h"

namespace platform::ml {
class Model;
class MultiArray;
}  // namespace platform::ml

namespace korvane {

class ANEMemoryOptimizer;
class AudioSampleSource;

// The second offline stage: every usable window-local speaker of every segmentation window
// becomes a 256-value embedding (filter-bank model on the window's audio, embedding model on
// those features weighted by the speaker's mask) and its PLDA projection. Windows arrive as a
// stream, so extraction can run beside segmentation. The extractor never changes after
// construction; copies share the array pool, and one extraction runs at a time on one pool.
class OfflineEmbeddingExtractor {
public:
    using ModelPointer = std::shared_ptr<const platform::ml::Model>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Shape = std::vector<std::size_t>;

    static constexpr int defaultWeightFrameCount = 589;
    static constexpr int maxBatchSize = 32;
    // The most values a model input may declare: 26 times the community FBANK input.
    static constexpr std::size_t maximumInputValues = std::size_t{1} << 22;

    // Reads the input shapes from the models' descriptions. Models that lack a feature the
    // pipeline needs, or declare an input of more than maximumInputValues, cannot be used: the
    // message is logged at error level and thrown as OfflineDiarizationError::processingFailed.
    // `clock` (steady_clock by default) times the stages.
    OfflineEmbeddingExtractor(ModelPointer fbankModel, ModelPointer embeddingModel, PLDATransform pldaTransform,
                              OfflineDiarizerConfig config, Clock clock = {});

    // One embedding per usable (window, speaker), in stream order and then ascending speaker.
    // Reads windows until the stream finishes. Throws the stream's error unchanged, the source's,
    // the models' and the PLDA transform's errors, OfflineDiarizationError::processingFailed for
    // unusable model output, DiarizerError::memoryAllocationFailed, and CancellationError when
    // `stop` is requested (checked as each window arrives). Nothing partial is returned.
    std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource,
                                                  const platform::concurrency::Channel<SegmentationChunk>& segmentationStream,
                                                  std::stop_token stop = {}) const;
    // The same over a finished segmentation, streamed window by window.
    std::vector<TimedEmbedding> extractEmbeddings(const AudioSampleSource& audioSource, const SegmentationOutput& segmentation,
                                                  std::stop_token stop = {}) const;
    std::vector<TimedEmbedding> extractEmbeddings(std::vector<float> audio, const SegmentationOutput& segmentation,
                                                  std::stop_token stop = {}) const;

    const Shape& fbankInputShape() const { return fbankInputShape_; }
    const Shape& weightInputShape() const { return weightInputShape_; }
    // Samples copied into one filter-bank input, and the frame count every mask is resampled to.
    std::size_t audioSampleCount() const { return audioSampleCount_; }
    int weightFrameCount() const { return weightFrameCount_; }
    int modelBatchLimit() const { return modelBatchLimit_; }
    ANEMemoryOptimizer& memoryOptimizer() const { return *memoryOptimizer_; }

    static constexpr const char* fbankInputName = "audio";
    static constexpr const char* fbankOutputName = "fbank_features";
    static constexpr const char* fbankFeatureName = "fbank_features";
    static constexpr const char* weightInputName = "weights";
    static constexpr const char* embeddingOutputName = "embedding";

private:
    struct Extraction;  // the working state of one call

    platform::ml::MultiArray prepareFbankInput(const float* samples, std::size_t length) const;
    platform::ml::MultiArray prepareWeightsInput(const std::vector<float>& weights) const;
    std::vector<platform::ml::MultiArray> runFbankBatch(const std::vector<platform::ml::MultiArray>& audioArrays) const;
    platform::ml::MultiArray runFbankModel(const platform::ml::MultiArray& audioArray) const;
    std::vector<float> runEmbeddingModel(const platform::ml::MultiArray& fbankFeatures, const platform::ml::MultiArray& weightsArray) const;
    void performEmbeddingWarmup() const;
    void flushFbankBatch(Extraction& run) const;
    void flushPldaBatch(Extraction& run) const;
    void processChunk(Extraction& run, std::size_t pendingIndex, const platform::ml::MultiArray& fbankFeatures) const;
    void logSummary(const Extraction& run) const;

    ModelPointer fbankModel_;
    ModelPointer embeddingModel_;
    PLDATransform pldaTransform_;
    OfflineDiarizerConfig config_;
    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    Shape fbankInputShape_;
    Shape weightInputShape_;
    std::size_t audioSampleCount_ = 0;
    int weightFrameCount_ = 0;
    int modelBatchLimit_ = 1;
    Clock clock_;
};

}  // namespace korvane
