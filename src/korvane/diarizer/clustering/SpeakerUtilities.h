#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvane/diarizer/clustering/Speaker.h"

namespace korvane {

// Stateless functions over speaker embeddings and records. Nothing here throws: failures are
// absent results or failure values, logged under "SpeakerUtilities".
class SpeakerUtilities {
public:
    SpeakerUtilities() = delete;

    struct AssignmentConfig {
        float maxDistanceForAssignment;
        float maxDistanceForUpdate;
        float minSpeakerDuration;
        float minSegmentDuration;

        static AssignmentConfig macOS() { return {0.65f, 0.45f, 4.0f, 1.0f}; }
        static AssignmentConfig iOS() { return {0.55f, 0.45f, 4.0f, 1.0f}; }
        // The desktop values.
        static AssignmentConfig current() { return macOS(); }
    };

    struct AssignmentDecision {
        bool shouldAssign;
        bool shouldUpdate;
        float confidence;
        std::string reason;
    };

    struct SpeakerCreationParams {
        // Without a name, "Speaker " followed by the id.
        SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration, std::vector<float> embedding,
                              SpeakerDate createdAt, SpeakerDate updatedAt);
        std::string id;
        std::string name;
        float duration;
        std::vector<float> embedding;
        SpeakerDate createdAt;
        SpeakerDate updatedAt;
    };
    struct SpeakerCreationFailure {
        std::string reason;
    };
    using SpeakerCreationResult = std::variant<SpeakerCreationParams, SpeakerCreationFailure>;

    struct SpeakerUpdateResult {
        std::optional<std::vector<float>> updatedMainEmbedding;
        std::vector<RawEmbedding> updatedRawEmbeddings;
        float updatedDuration;
        bool shouldRecalculate;
    };

    struct ClosestSpeaker {
        std::optional<Speaker> speaker;
        float distance;
    };
    struct RawEmbeddingAddition {
        std::vector<RawEmbedding> updated;
        bool shouldRecalculate;
    };
    struct RawEmbeddingRemoval {
        std::vector<RawEmbedding> updated;
        std::optional<RawEmbedding> removed;
        bool shouldRecalculate;
    };
    struct MergedSpeakers {
        std::vector<RawEmbedding> mergedRaw;
        float mergedDuration;
        std::optional<std::vector<float>> newMainEmbedding;
    };

    static constexpr std::int64_t historyCapacity = 50;

    // 1 − cosine similarity, in [0, 2]; +infinity for empty, unequal-length or zero vectors.
    static float cosineDistance(std::span<const float> a, std::span<const float> b);
    // The same with a's sum of squares already known (the database compares one embedding with
    // every record and computes it once).
    static float cosineDistance(std::span<const float> a, float sumOfSquaresA, std::span<const float> b);
    // Not empty, magnitude above the minimum, every value finite.
    static bool validateEmbedding(std::span<const float> embedding, float minMagnitude);
    static AssignmentDecision shouldAssignSpeaker(float distance, float duration, const AssignmentConfig& config);
    // The first candidate with the smallest finite distance, or (absent, +infinity).
    static ClosestSpeaker findClosestSpeaker(std::span<const float> embedding, const std::vector<Speaker>& candidates);
    static SpeakerCreationResult validateSpeakerCreation(const std::string& id, const std::optional<std::string>& name, float duration,
                                                         std::span<const float> embedding, const AssignmentConfig& config,
                                                         SpeakerDate now = std::chrono::system_clock::now());
    static std::optional<Speaker> createSpeaker(const std::string& id, const std::optional<std::string>& name, float duration,
                                                std::span<const float> embedding, const AssignmentConfig& config,
                                                SpeakerDate now = std::chrono::system_clock::now());
    // alpha × current + (1 − alpha) × new, both normalised first; the result normalised.
    static std::optional<std::vector<float>> updateEmbedding(std::span<const float> current, std::span<const float> newEmbedding,
                                                             float alpha);
    static std::optional<RawEmbeddingAddition> addRawEmbedding(std::vector<RawEmbedding> list, const platform::sys::Uuid& segmentId,
                                                               std::span<const float> embedding, SpeakerDate timestamp,
                                                               std::int64_t maxCapacity);
    static RawEmbeddingRemoval removeRawEmbedding(std::vector<RawEmbedding> list, const platform::sys::Uuid& segmentId);
    static std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(std::span<const float> currentMainEmbedding,
                                                                       std::vector<RawEmbedding> currentRawEmbeddings,
                                                                       float currentDuration, std::span<const float> segmentEmbedding,
                                                                       float segmentDuration, const platform::sys::Uuid& segmentId,
                                                                       float alpha, float minSegmentDuration,
                                                                       SpeakerDate now = std::chrono::system_clock::now());
    // The newest maxCapacity entries, newest first, when both lists together hold more.
    static MergedSpeakers mergeSpeakers(std::vector<RawEmbedding> speaker1Raw, float speaker1Duration,
                                        const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration, std::int64_t maxCapacity);
    // The normalised mean of the embeddings as long as the first; absent for none or an empty first.
    static std::optional<std::vector<float>> averageEmbeddings(const std::vector<std::vector<float>>& embeddings);
};

}  // namespace korvane
