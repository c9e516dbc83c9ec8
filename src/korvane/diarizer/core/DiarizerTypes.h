#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Uuid.h"

namespace korvane {

// Settings of the chunked diarizer.
struct DiarizerConfig {
    float clusteringThreshold = 0.7f;
    float minSpeechDuration = 1.0f;
    float minEmbeddingUpdateDuration = 2.0f;
    float minSilenceGap = 0.5f;
    std::int64_t numClusters = -1;
    float minActiveFramesCount = 10.0f;
    bool debugMode = false;
    float chunkDuration = 10.0f;
    float chunkOverlap = 0.0f;

    static DiarizerConfig defaultConfig() { return DiarizerConfig{}; }
    bool operator==(const DiarizerConfig&) const = default;
};

// Wall-clock seconds per stage of one diarization run. The totals are worked out by the
// constructor and kept as read when decoded.
class PipelineTimings {
public:
    PipelineTimings(double modelCompilationSeconds, double audioLoadingSeconds, double segmentationSeconds,
                    double embeddingExtractionSeconds, double speakerClusteringSeconds, double postProcessingSeconds);

    double modelCompilationSeconds() const { return modelCompilationSeconds_; }
    double audioLoadingSeconds() const { return audioLoadingSeconds_; }
    double segmentationSeconds() const { return segmentationSeconds_; }
    double embeddingExtractionSeconds() const { return embeddingExtractionSeconds_; }
    double speakerClusteringSeconds() const { return speakerClusteringSeconds_; }
    double postProcessingSeconds() const { return postProcessingSeconds_; }
    double totalInferenceSeconds() const { return totalInferenceSeconds_; }
    double totalProcessingSeconds() const { return totalProcessingSeconds_; }

    // Stage label to its share of the total in percent; empty unless the total is positive.
    std::map<std::string, double> stagePercentages() const;
    // The stage with the most seconds; the earlier stage wins a tie.
    std::string bottleneckStage() const;

    // A JSON object with the eight fields in order.
    std::string toJSON() const;
    // Every key is required and must hold a number; throws DecodingError.
    static PipelineTimings fromJSON(std::string_view json);

    bool operator==(const PipelineTimings&) const = default;

private:
    PipelineTimings() = default;
    double modelCompilationSeconds_ = 0;
    double audioLoadingSeconds_ = 0;
    double segmentationSeconds_ = 0;
    double embeddingExtractionSeconds_ = 0;
    double speakerClusteringSeconds_ = 0;
    double postProcessingSeconds_ = 0;
    double totalInferenceSeconds_ = 0;
    double totalProcessingSeconds_ = 0;
};

// One stretch of speech attributed to one speaker. Every construction draws a new id.
struct TimedSpeakerSegment {
    TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds, float endTimeSeconds,
                        float qualityScore)
        : id(platform::sys::Uuid::random()),
          speakerId(std::move(speakerId)),
          embedding(std::move(embedding)),
          startTimeSeconds(startTimeSeconds),
          endTimeSeconds(endTimeSeconds),
          qualityScore(qualityScore) {}

    platform::sys::Uuid id;
    std::string speakerId;
    std::vector<float> embedding;
    float startTimeSeconds;
    float endTimeSeconds;
    float qualityScore;

    float durationSeconds() const { return endTimeSeconds - startTimeSeconds; }
};

struct DiarizationResult {
    std::vector<TimedSpeakerSegment> segments;
    std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
    std::optional<PipelineTimings> timings;
};

struct ModelPaths {
    std::filesystem::path segmentationPath;
    std::filesystem::path embeddingPath;
};

struct AudioValidationResult {
    bool isValid = false;
    float durationSeconds = 0;
    std::vector<std::string> issues;
};

}  // namespace korvane
