#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "korvane/diarizer/offline/core/SegmentationChunk.h"
#include "korvane/diarizer/offline/core/SegmentationOutput.h"
#include "korvane/shared/AppLogger.h"

namespace platform::ml {
class Model;
}

namespace korvane {

class ANEMemoryOptimizer;
class AudioSampleSource;
struct OfflineDiarizerConfig;

// A chunk handler's answer: go on delivering windows, or deliver no more during this call.
enum class SegmentationChunkContinuation { proceed, stop };

// The first offline stage: fixed-length windows slide over the whole recording, the powerset
// segmentation model runs on batches of them, and every window becomes per-frame powerset
// log-probabilities and hard 0/1 weights of three window-local speakers (from the arg-max class
// alone). Copies share the array pool; each call keeps its own state.
class OfflineSegmentationProcessor {
public:
    using ChunkHandler = std::function<SegmentationChunkContinuation(const SegmentationChunk&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int maxBatchSize = 32;
    static constexpr int numSpeakers = 3;
    static constexpr const char* signpostSubsystem = "com.korvane.diarization";
    static constexpr const char* predictionSignpost = "Segmentation Model Prediction";

    // `clock` (steady_clock by default) times window preparation and predictions.
    explicit OfflineSegmentationProcessor(Clock clock = {});

    // Segments the whole source (mono samples at the configuration's rate; the configuration is
    // already validated). `chunkHandler`, when given, receives every decoded window in order on
    // the calling thread until it answers stop. Throws OfflineDiarizationError (noSpeechDetected
    // for an empty source, processingFailed for unusable model output), the source's, the array
    // pool's and the model's errors, and CancellationError when `stop` is requested before the
    // first batch, before a prediction or after a decoded batch.
    SegmentationOutput process(const AudioSampleSource& audioSource, const platform::ml::Model& segmentationModel,
                               const OfflineDiarizerConfig& config, const ChunkHandler& chunkHandler = {}, std::stop_token stop = {}) const;

    // Row c: the local speakers of powerset class c, ascending.
    const std::vector<std::vector<int>>& powerset() const { return powerset_; }
    ANEMemoryOptimizer& memoryOptimizer() const { return *memoryOptimizer_; }

private:
    void performWarmup(const platform::ml::Model& model, std::size_t windowSamples) const;

    AppLogger logger_;
    std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
    std::vector<std::vector<int>> powerset_;
    Clock clock_;
};

}  // namespace korvane
