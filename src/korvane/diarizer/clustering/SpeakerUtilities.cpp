#include "korvane/diarizer/clustering/SpeakerUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane/diarizer/clustering/EmbeddingMath.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "korvane/shared/AppLogger.h"
#include "platform/dsp/Reduction.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float minMagnitude = 0.1f;

const AppLogger& logger() {
    static const AppLogger instance("SpeakerUtilities");
    return instance;
}

std::vector<float> normalised(std::span<const float> v) {
    return VDSPOperations::l2Normalize(v);
}

// Drops the first entry when the list is at capacity, appends, and tells whether the list held
// more than one entry before the append.
bool appendWithin(std::vector<RawEmbedding>& list, RawEmbedding entry, std::int64_t capacity) {
    if (!list.empty() && static_cast<std::int64_t>(list.size()) >= capacity) list.erase(list.begin());
    const bool shouldRecalculate = list.size() > 1;
    list.push_back(std::move(entry));
    return shouldRecalculate;
}

void logInvalidSegment(const platform::sys::Uuid& segmentId) {
    logger().warning("Invalid embedding for segment " + segmentId.string());
}

}  // namespace

SpeakerUtilities::SpeakerCreationParams::SpeakerCreationParams(std::string id, std::optional<std::string> name, float duration,
                                                               std::vector<float> embedding, SpeakerDate createdAt, SpeakerDate updatedAt)
    : id(std::move(id)), duration(duration), embedding(std::move(embedding)), createdAt(createdAt), updatedAt(updatedAt) {
    this->name = name ? std::move(*name) : "Speaker " + this->id;
}

float SpeakerUtilities::cosineDistance(std::span<const float> a, std::span<const float> b) {
    return cosineDistance(a, platform::dsp::sumOfSquares(a.data(), a.size()), b);
}

float SpeakerUtilities::cosineDistance(std::span<const float> a, float sumOfSquaresA, std::span<const float> b) {
    if (a.empty() || b.empty() || a.size() != b.size()) {
        logger().error("Invalid embeddings: a.count=" + std::to_string(a.size()) + ", b.count=" + std::to_string(b.size()));
        return infinity;
    }
    const float dot = platform::dsp::dot(a.data(), b.data(), a.size());
    const float sqA = sumOfSquaresA;
    const float sqB = platform::dsp::sumOfSquares(b.data(), b.size());
    if (!(sqA > 0) || !(sqB > 0)) {
        logger().warning("Zero magnitude embedding detected");
        return infinity;
    }
    // Unit vectors, as the database stores them, skip the square roots.
    const float similarity = std::fabs(sqA - 1) <= 0.001f && std::fabs(sqB - 1) <= 0.001f ? dot : dot / (std::sqrt(sqA) * std::sqrt(sqB));
    if (similarity <= -1) return 2;
    return 1 - std::min(similarity, 1.0f);
}

bool SpeakerUtilities::validateEmbedding(std::span<const float> embedding, float minMagnitude) {
    if (embedding.empty()) {
        logger().error("Empty embedding");
        return false;
    }
    const float magnitude = std::sqrt(platform::dsp::sumOfSquares(embedding.data(), embedding.size()));
    if (!(magnitude > minMagnitude)) {
        logger().warning("Low magnitude embedding: " + platform::text::shortestDescription(magnitude));
        return false;
    }
    if (std::any_of(embedding.begin(), embedding.end(), [](float v) { return !std::isfinite(v); })) {
        logger().error("Embedding contains NaN or Inf");
        return false;
    }
    return true;
}

SpeakerUtilities::AssignmentDecision SpeakerUtilities::shouldAssignSpeaker(float distance, float duration, const AssignmentConfig& config) {
    const float confidence = 1 - distance;
    if (distance < 0.2f) return {true, duration >= config.minSpeakerDuration, confidence, "Very high confidence match"};
    if (distance < config.maxDistanceForAssignment && duration >= config.minSegmentDuration) {
        return {true, duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate, confidence,
                "Sufficient confidence and duration"};
    }
    if (distance < config.maxDistanceForAssignment) return {false, false, confidence, "Duration too short"};
    return {false, false, confidence, "Distance too far"};
}

SpeakerUtilities::ClosestSpeaker SpeakerUtilities::findClosestSpeaker(std::span<const float> embedding,
                                                                      const std::vector<Speaker>& candidates) {
    const Speaker* best = nullptr;
    float bestDistance = infinity;
    for (const auto& candidate : candidates) {
        const float distance = cosineDistance(embedding, candidate.currentEmbedding);
        if (distance < bestDistance) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    if (!best) return {std::nullopt, infinity};
    return {*best, bestDistance};
}

SpeakerUtilities::SpeakerCreationResult SpeakerUtilities::validateSpeakerCreation(const std::string& id,
                                                                                  const std::optional<std::string>& name, float duration,
                                                                                  std::span<const float> embedding,
                                                                                  const AssignmentConfig& config, SpeakerDate now) {
    if (!(duration >= config.minSpeakerDuration)) {
        return SpeakerCreationFailure{"Duration " + platform::text::shortestDescription(duration) + " < minimum " +
                                      platform::text::shortestDescription(config.minSpeakerDuration)};
    }
    if (!validateEmbedding(embedding, minMagnitude)) return SpeakerCreationFailure{"Invalid embedding: failed quality checks"};
    return SpeakerCreationParams(id, name, duration, normalised(embedding), now, now);
}

std::optional<Speaker> SpeakerUtilities::createSpeaker(const std::string& id, const std::optional<std::string>& name, float duration,
                                                       std::span<const float> embedding, const AssignmentConfig& config, SpeakerDate now) {
    auto result = validateSpeakerCreation(id, name, duration, embedding, config, now);
    if (const auto* failure = std::get_if<SpeakerCreationFailure>(&result)) {
        logger().error("Failed to create speaker: " + failure->reason);
        return std::nullopt;
    }
    auto& params = std::get<SpeakerCreationParams>(result);
    return Speaker({.id = params.id,
                    .name = params.name,
                    .currentEmbedding = params.embedding,
                    .duration = params.duration,
                    .createdAt = params.createdAt,
                    .updatedAt = params.updatedAt,
                    .isPermanent = false});
}

std::optional<std::vector<float>> SpeakerUtilities::updateEmbedding(std::span<const float> current, std::span<const float> newEmbedding,
                                                                    float alpha) {
    if (current.empty() || newEmbedding.size() != current.size() || !validateEmbedding(newEmbedding, minMagnitude)) {
        logger().error("Invalid embeddings for update");
        return std::nullopt;
    }
    const auto c = normalised(current);
    const auto n = normalised(newEmbedding);
    std::vector<float> blended(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) blended[i] = alpha * c[i] + (1 - alpha) * n[i];
    return normalised(blended);
}

std::optional<SpeakerUtilities::RawEmbeddingAddition> SpeakerUtilities::addRawEmbedding(std::vector<RawEmbedding> list,
                                                                                        const platform::sys::Uuid& segmentId,
                                                                                        std::span<const float> embedding,
                                                                                        SpeakerDate timestamp, std::int64_t maxCapacity) {
    if (!validateEmbedding(embedding, minMagnitude)) {
        logInvalidSegment(segmentId);
        return std::nullopt;
    }
    const bool shouldRecalculate = appendWithin(list, RawEmbedding(segmentId, embedding, timestamp), maxCapacity);
    return RawEmbeddingAddition{std::move(list), shouldRecalculate};
}

SpeakerUtilities::RawEmbeddingRemoval SpeakerUtilities::removeRawEmbedding(std::vector<RawEmbedding> list,
                                                                           const platform::sys::Uuid& segmentId) {
    auto found = std::find_if(list.begin(), list.end(), [&](const RawEmbedding& e) { return e.segmentId() == segmentId; });
    if (found == list.end()) return {std::move(list), std::nullopt, false};
    RawEmbedding removed = std::move(*found);
    list.erase(found);
    const bool shouldRecalculate = !list.empty();
    return {std::move(list), std::move(removed), shouldRecalculate};
}

std::optional<SpeakerUtilities::SpeakerUpdateResult> SpeakerUtilities::updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding, std::vector<RawEmbedding> currentRawEmbeddings, float currentDuration,
    std::span<const float> segmentEmbedding, float segmentDuration, const platform::sys::Uuid& segmentId, float alpha,
    float minSegmentDuration, SpeakerDate now) {
    if (!(segmentDuration >= minSegmentDuration)) return std::nullopt;
    if (!validateEmbedding(segmentEmbedding, minMagnitude)) return std::nullopt;
    const auto n = normalised(segmentEmbedding);
    if (!validateEmbedding(n, minMagnitude)) {
        logInvalidSegment(segmentId);
        return std::nullopt;
    }
    const bool shouldRecalculate = appendWithin(currentRawEmbeddings, RawEmbedding(segmentId, n, now), historyCapacity);
    return SpeakerUpdateResult{updateEmbedding(currentMainEmbedding, n, alpha), std::move(currentRawEmbeddings),
                               currentDuration + segmentDuration, shouldRecalculate};
}

SpeakerUtilities::MergedSpeakers SpeakerUtilities::mergeSpeakers(std::vector<RawEmbedding> speaker1Raw, float speaker1Duration,
                                                                 const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration,
                                                                 std::int64_t maxCapacity) {
    speaker1Raw.insert(speaker1Raw.end(), speaker2Raw.begin(), speaker2Raw.end());
    if (maxCapacity < static_cast<std::int64_t>(speaker1Raw.size())) {
        std::stable_sort(speaker1Raw.begin(), speaker1Raw.end(),
                         [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp() > b.timestamp(); });
        speaker1Raw.erase(speaker1Raw.begin() + std::max<std::int64_t>(maxCapacity, 0), speaker1Raw.end());
    }
    auto mean = normalisedMean(speaker1Raw, [](const RawEmbedding& e) -> const std::vector<float>& { return e.embedding(); });
    return {std::move(speaker1Raw), speaker1Duration + speaker2Duration, std::move(mean)};
}

std::optional<std::vector<float>> SpeakerUtilities::averageEmbeddings(const std::vector<std::vector<float>>& embeddings) {
    return normalisedMean(embeddings, [](const std::vector<float>& e) -> const std::vector<float>& { return e; });
}

}  // namespace korvane
