#include "korvane/diarizer/clustering/SpeakerManager.h"

#include <algorithm>
#include <limits>

#include "korvane/diarizer/clustering/EmbeddingMath.h"
#include "korvane/diarizer/clustering/SpeakerUtilities.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "platform/dsp/Reduction.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t largestNumber = std::numeric_limits<std::int64_t>::max();

// The number after n; the largest number has none and stays where it is.
std::int64_t successor(std::int64_t n) {
    return n == largestNumber ? n : n + 1;
}

}  // namespace

SpeakerManager::SpeakerManager(float speakerThreshold, float embeddingThreshold, float minSpeechDuration, float minEmbeddingUpdateDuration,
                               std::shared_ptr<Clock> clock)
    : speakerThreshold(speakerThreshold),
      embeddingThreshold(embeddingThreshold),
      minSpeechDuration(minSpeechDuration),
      minEmbeddingUpdateDuration(minEmbeddingUpdateDuration),
      logger_("SpeakerManager"),
      clock_(std::move(clock)) {}

SpeakerManager::Closest SpeakerManager::findClosestSpeaker(std::span<const float> embedding) const {
    Closest best{nullptr, infinity};
    const float sumOfSquares = platform::dsp::sumOfSquares(embedding.data(), embedding.size());
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance = SpeakerUtilities::cosineDistance(embedding, sumOfSquares, speaker.currentEmbedding);
        if (distance < best.distance) best = {&speaker, distance};
    }
    return best;
}

const Speaker* SpeakerManager::assignSpeaker(std::span<const float> embedding, float speechDuration, float /*confidence*/,
                                             std::optional<float> thresholdOverride, const std::optional<std::string>& /*newName*/) {
    if (embedding.size() != embeddingSize) {
        logger_.error("Invalid embedding size: " + std::to_string(embedding.size()));
        return nullptr;
    }
    const auto normalised = VDSPOperations::l2Normalize(embedding);
    const float threshold = thresholdOverride.value_or(speakerThreshold);
    const Closest closest = findClosestSpeaker(normalised);
    if (closest.speaker && closest.distance < threshold) {
        const std::string id = closest.speaker->id();
        updateExistingSpeaker(id, normalised, speechDuration, closest.distance);
        return getSpeaker(id);
    }
    if (!(minSpeechDuration <= speechDuration)) {
        logger_.debug("Audio segment too short (" + platform::text::shortestDescription(speechDuration) + "s) to create new speaker");
        return nullptr;
    }
    // Only when a stored id has taken the largest number is there no fresh one.
    if (nextSpeakerId_ <= highestSpeakerId_) {
        logger_.error("No speaker number left to create a new speaker");
        return nullptr;
    }
    const std::int64_t number = nextSpeakerId_;
    const std::string id = std::to_string(number);
    nextSpeakerId_ = successor(number);
    highestSpeakerId_ = std::max(highestSpeakerId_, number);

    const SpeakerDate now = clock_->now();
    Speaker speaker({.id = id,
                     .name = "Speaker " + id,
                     .currentEmbedding = normalised,
                     .duration = speechDuration,
                     .createdAt = now,
                     .updatedAt = now});
    speaker.addRawEmbedding(RawEmbedding(platform::sys::Uuid::random(), normalised, now), now);
    auto stored = speakerDatabase_.emplace(id, std::move(speaker)).first;
    logger_.info("Created new speaker " + id + " (distance to closest: " + platform::text::shortestDescription(closest.distance) + ")");
    return &stored->second;
}

void SpeakerManager::updateExistingSpeaker(const std::string& speakerId, std::span<const float> embedding, float duration, float distance) {
    auto found = speakerDatabase_.find(speakerId);
    if (found == speakerDatabase_.end()) {
        logger_.error("Speaker " + speakerId + " not found in database");
        return;
    }
    Speaker& speaker = found->second;
    const SpeakerDate now = clock_->now();
    if (distance < embeddingThreshold) {
        if (hasEnergy(embedding)) speaker.updateMainEmbedding(duration, embedding, platform::sys::Uuid::random(), 0.9f, now);
        return;
    }
    speaker.duration += duration;
    speaker.updatedAt = now;
}

SpeakerManager::Lookup SpeakerManager::findSpeaker(std::span<const float> embedding, std::optional<float> thresholdOverride) const {
    const Closest closest = findClosestSpeaker(embedding);
    if (closest.speaker && closest.distance <= thresholdOverride.value_or(speakerThreshold)) {
        return {closest.speaker->id(), closest.distance};
    }
    return {std::nullopt, infinity};
}

std::vector<SpeakerManager::Match> SpeakerManager::findMatchingSpeakers(std::span<const float> embedding,
                                                                        std::optional<float> thresholdOverride) const {
    const float threshold = thresholdOverride.value_or(speakerThreshold);
    const float sumOfSquares = platform::dsp::sumOfSquares(embedding.data(), embedding.size());
    std::vector<Match> matches;
    for (const auto& [id, speaker] : speakerDatabase_) {
        const float distance = SpeakerUtilities::cosineDistance(embedding, sumOfSquares, speaker.currentEmbedding);
        if (distance <= threshold) matches.push_back({id, distance});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.distance < b.distance; });
    return matches;
}

std::vector<std::string> SpeakerManager::findSpeakers(const std::function<bool(const Speaker&)>& predicate) const {
    std::vector<std::string> ids;
    for (const auto& [id, speaker] : speakerDatabase_) {
        if (predicate(speaker)) ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> SpeakerManager::speakerIds() const {
    std::vector<std::string> ids;
    ids.reserve(speakerDatabase_.size());
    for (const auto& entry : speakerDatabase_) ids.push_back(entry.first);
    return ids;  // the map keeps them in string order
}

std::vector<Speaker> SpeakerManager::getSpeakerList() const {
    std::vector<Speaker> list;
    list.reserve(speakerDatabase_.size());
    for (const auto& entry : speakerDatabase_) list.push_back(entry.second);
    return list;
}

const Speaker* SpeakerManager::getSpeaker(const std::string& id) const {
    auto found = speakerDatabase_.find(id);
    return found == speakerDatabase_.end() ? nullptr : &found->second;
}

void SpeakerManager::raiseNumbering(std::int64_t number) {
    highestSpeakerId_ = std::max(highestSpeakerId_, number);
    nextSpeakerId_ = std::max(nextSpeakerId_, successor(number));
}

void SpeakerManager::upsertSpeaker(const Speaker& speaker) {
    upsertSpeaker({.id = speaker.id(),
                   .name = speaker.name,
                   .currentEmbedding = speaker.currentEmbedding,
                   .duration = speaker.duration,
                   .rawEmbeddings = speaker.rawEmbeddings,
                   .updateCount = speaker.updateCount,
                   .createdAt = speaker.createdAt,
                   .updatedAt = speaker.updatedAt,
                   .isPermanent = speaker.isPermanent});
}

void SpeakerManager::upsertSpeaker(UpsertParameters parameters) {
    const SpeakerDate now = clock_->now();
    const std::string& id = parameters.id;
    auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        Speaker speaker({.id = id,
                         .name = parameters.name.value_or(id),
                         .currentEmbedding = parameters.currentEmbedding,
                         .duration = parameters.duration,
                         .createdAt = parameters.createdAt.value_or(now),
                         .updatedAt = parameters.updatedAt.value_or(now),
                         .isPermanent = parameters.isPermanent});
        speaker.rawEmbeddings = std::move(parameters.rawEmbeddings);
        speaker.updateCount = parameters.updateCount;
        speakerDatabase_.emplace(id, std::move(speaker));
        if (auto number = speakerNumber(id)) raiseNumbering(*number);
        logger_.info("Inserted new speaker: " + id);
        return;
    }
    Speaker& stored = found->second;
    stored.currentEmbedding.assign(parameters.currentEmbedding.begin(), parameters.currentEmbedding.end());
    stored.duration = parameters.duration;
    stored.rawEmbeddings = std::move(parameters.rawEmbeddings);
    stored.updateCount = parameters.updateCount;
    stored.updatedAt = parameters.updatedAt.value_or(now);
    if (parameters.name) stored.name = *parameters.name;
    if (parameters.isPermanent) stored.isPermanent = true;
    logger_.info("Updated existing speaker: " + id);
}

void SpeakerManager::reset(bool keepIfPermanent) {
    if (keepIfPermanent) {
        std::erase_if(speakerDatabase_, [](const auto& entry) { return !entry.second.isPermanent; });
        highestSpeakerId_ = 0;
        for (const auto& entry : speakerDatabase_) {
            if (auto number = speakerNumber(entry.first)) highestSpeakerId_ = std::max(highestSpeakerId_, *number);
        }
        // A kept id holding the largest number leaves no fresh one.
        nextSpeakerId_ = successor(highestSpeakerId_);
    } else {
        speakerDatabase_.clear();
        nextSpeakerId_ = 1;
        highestSpeakerId_ = 0;
    }
    logger_.info("Speaker database reset");
}

void SpeakerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers, SpeakerInitializationMode mode,
                                             bool preserveIfPermanent) {
    using Mode = SpeakerInitializationMode;
    if (mode == Mode::reset) reset(preserveIfPermanent);
    std::int64_t largest = 0;
    for (const auto& speaker : speakers) {
        const std::string& id = speaker.id();
        if (speaker.currentEmbedding.size() != embeddingSize) {
            logger_.warning("Skipping speaker " + id + " - invalid embedding size: " + std::to_string(speaker.currentEmbedding.size()));
            continue;
        }
        auto found = speakerDatabase_.find(id);
        if (found == speakerDatabase_.end()) {
            speakerDatabase_.emplace(id, speaker);
        } else if (mode == Mode::skip) {
            logger_.warning("Speaker " + id + " is already initialized. Skipping new speaker.");
            continue;
        } else if (mode == Mode::merge) {
            if (found->second.isPermanent && preserveIfPermanent) {
                logger_.warning("Failed to merge Speaker " + id + " into Speaker " + found->second.id() +
                                " because the existing speaker is permanent. Skipping");
                continue;
            }
            logger_.warning("Speaker " + id + " is already initialized. Merging with old speaker.");
            found->second.mergeWith(speaker, speaker.name, clock_->now());
        } else {
            if (found->second.isPermanent && preserveIfPermanent) {
                logger_.warning("Failed to overwrite Speaker " + id + " because it is permanent. Skipping");
                continue;
            }
            logger_.warning("Speaker " + id + " is already initialized. Overwriting old speaker.");
            found->second = speaker;
        }
        if (auto number = speakerNumber(id)) largest = std::max(largest, *number);
        logger_.info("Initialized known speaker: " + id + " with " + std::to_string(speaker.rawEmbeddings.size()) + " raw embeddings");
    }
    raiseNumbering(largest);
    logger_.info("Initialized with " + std::to_string(speakerDatabase_.size()) +
                 " known speakers, next ID will be: " + std::to_string(nextSpeakerId_));
}

}  // namespace korvane
