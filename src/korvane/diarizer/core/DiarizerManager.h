#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "korvane/diarizer/core/AudioValidation.h"
#include "korvane/diarizer/core/DiarizerModels.h"
#include "korvane/diarizer/core/DiarizerTypes.h"
#include "korvane/diarizer/core/EmbeddingExtractor.h"
#include "korvane/diarizer/core/SegmentationProcessor.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// Labels who spoke when, chunk by chunk: segmentation, one embedding per local speaker, and a
// speaker database that lives as long as the manager, so ids carry across chunks and runs.
// Not guarded: one run at a time, and no edit of the database during a run.
class DiarizerManager {
public:
    // Measures the stage timings.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t modelWindowSamples = 160000;
    static constexpr double frameStepSeconds = 0.016875;
    static constexpr double frameDurationSeconds = 0.0619375;

    explicit DiarizerManager(DiarizerConfig config = DiarizerConfig::defaultConfig(), Clock clock = {});
    DiarizerManager(const DiarizerManager&) = delete;
    DiarizerManager& operator=(const DiarizerManager&) = delete;

    const DiarizerConfig& config() const { return config_; }
    // A set whose models are missing counts as none.
    bool isAvailable() const { return models_ && models_->segmentationModel && models_->embeddingModel; }
    std::shared_ptr<const platform::ml::Model> segmentationModel() const;
    const std::optional<DiarizerModels>& models() const { return models_; }

    void initialize(DiarizerModels models);
    // Drops the models; the extractor and the speaker database stay.
    void cleanup();

    // 16 kHz samples in chunks of config().chunkDuration seconds. Throws DiarizerError:
    // notInitialized without models; processingFailed for another sample rate, a chunk longer than
    // the model's 10 s window, a step of zero samples, or settings that are not finite.
    DiarizationResult performCompleteDiarization(std::span<const float> samples, std::int64_t sampleRate = 16000, double atTime = 0);
    // One embedding over the whole stretch, as the model gives it.
    std::vector<float> extractSpeakerEmbedding(std::span<const float> samples);
    // Loaded with mode skip, permanent records preserved.
    void initializeKnownSpeakers(const std::vector<Speaker>& speakers);

    AudioValidationResult validateAudio(std::span<const float> samples) const { return audioValidation_.validateAudio(samples); }
    bool validateEmbedding(std::span<const float> embedding) const { return audioValidation_.validateEmbedding(embedding); }

    const SegmentationProcessor& segmentationProcessor() const { return segmentationProcessor_; }
    const std::shared_ptr<EmbeddingExtractor>& embeddingExtractor() const { return embeddingExtractor_; }
    void setEmbeddingExtractor(std::shared_ptr<EmbeddingExtractor> extractor) { embeddingExtractor_ = std::move(extractor); }
    ANEMemoryOptimizer& memoryOptimizer() { return memoryOptimizer_; }
    SpeakerManager& speakerManager() { return speakerManager_; }
    const SpeakerManager& speakerManager() const { return speakerManager_; }
    void setSpeakerManager(SpeakerManager speakerManager) { speakerManager_ = std::move(speakerManager); }

private:
    struct ChunkTimings {
        double segmentation = 0;
        double embedding = 0;
        double assignment = 0;
    };
    struct ChunkResult {
        std::vector<TimedSpeakerSegment> segments;
        ChunkTimings timings;
    };
    using Activity = std::vector<std::vector<float>>;  // [frame][local speaker]

    ChunkResult processChunkWithSpeakerTracking(std::span<const float> chunk, double chunkOffset, const DiarizerModels& models,
                                                std::size_t chunkSize, std::vector<float>& chunkBuffer);
    std::vector<TimedSpeakerSegment> createTimedSegments(const Activity& activity, double windowStart,
                                                         const std::vector<std::vector<float>>& embeddings,
                                                         const std::vector<std::string>& labels,
                                                         const std::vector<float>& activities) const;
    double secondsSince(std::chrono::steady_clock::time_point start) const;

    AppLogger logger_;
    DiarizerConfig config_;
    Clock clock_;
    std::optional<DiarizerModels> models_;
    SegmentationProcessor segmentationProcessor_;
    std::shared_ptr<EmbeddingExtractor> embeddingExtractor_;
    AudioValidation audioValidation_;
    ANEMemoryOptimizer memoryOptimizer_;
    SpeakerManager speakerManager_;
};

}  // namespace korvane
