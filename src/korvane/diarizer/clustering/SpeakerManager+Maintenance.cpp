#include <algorithm>
#include <cmath>

#include "korvane/diarizer/clustering/SpeakerManager.h"
#include "korvane/diarizer/clustering/SpeakerUtilities.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

void SpeakerManager::makeSpeakerPermanent(const std::string& id) {
    auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to mark speaker " + id + " as permanent (speaker not found).");
        return;
    }
    logger_.info("Marking speaker " + id + " as permanent.");
    found->second.isPermanent = true;
}

void SpeakerManager::revokePermanence(const std::string& id) {
    auto found = speakerDatabase_.find(id);
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to revoke permanence from speaker " + id + " (speaker not found).");
        return;
    }
    logger_.info("Revoking permanence from speaker " + id + ".");
    found->second.isPermanent = false;
}

void SpeakerManager::resetPermanentFlags() {
    for (auto& entry : speakerDatabase_) entry.second.isPermanent = false;
}

std::vector<std::string> SpeakerManager::permanentSpeakerIds() const {
    return findSpeakers([](const Speaker& speaker) { return speaker.isPermanent; });
}

void SpeakerManager::mergeSpeaker(const std::string& source, const std::string& destination, const std::optional<std::string>& mergedName,
                                  bool stopIfPermanent) {
    if (source == destination) return;
    auto from = speakerDatabase_.find(source);
    if (from == speakerDatabase_.end()) return;
    auto to = speakerDatabase_.find(destination);
    if (to == speakerDatabase_.end()) return;
    if (stopIfPermanent && from->second.isPermanent) return;
    to->second.mergeWith(from->second, mergedName, clock_->now());
    speakerDatabase_.erase(from);
}

std::vector<SpeakerManager::MergeProposal> SpeakerManager::findMergeablePairs(std::optional<float> thresholdOverride,
                                                                              bool excludeIfBothPermanent) const {
    const float threshold = thresholdOverride.value_or(speakerThreshold);
    std::vector<MergeProposal> pairs;
    for (auto i = speakerDatabase_.begin(); i != speakerDatabase_.end(); ++i) {
        for (auto j = std::next(i); j != speakerDatabase_.end(); ++j) {
            const Speaker& first = i->second;
            const Speaker& second = j->second;
            if (excludeIfBothPermanent && first.isPermanent && second.isPermanent) {
                logger_.info("findMergeablePairs: Skipping " + i->first + " and " + j->first + " as both are permanent");
                continue;
            }
            if (SpeakerUtilities::cosineDistance(first.currentEmbedding, second.currentEmbedding) < threshold) {
                // A permanent speaker is kept as the destination.
                pairs.push_back(second.isPermanent ? MergeProposal{i->first, j->first} : MergeProposal{j->first, i->first});
            }
        }
    }
    return pairs;
}

void SpeakerManager::removeSpeaker(const std::string& id, bool keepIfPermanent) {
    auto found = speakerDatabase_.find(id);
    if (keepIfPermanent && found != speakerDatabase_.end() && found->second.isPermanent) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker is permanent)");
        return;
    }
    if (found == speakerDatabase_.end()) {
        logger_.warning("Failed to remove speaker: " + id + " (Speaker not found)");
        return;
    }
    speakerDatabase_.erase(found);
    logger_.info("Removing speaker: " + id);
}

void SpeakerManager::removeWhere(const std::function<bool(const Speaker&)>& shouldRemove, bool keepIfPermanent, const std::string& reason) {
    // Decided on the records as they stood before any removal.
    std::vector<std::string> doomed;
    for (const auto& [id, speaker] : speakerDatabase_) {
        if (keepIfPermanent && speaker.isPermanent) continue;
        if (shouldRemove(speaker)) doomed.push_back(id);
    }
    for (const auto& id : doomed) {
        speakerDatabase_.erase(id);
        logger_.info("Removing speaker " + id + reason);
    }
}

void SpeakerManager::removeSpeakersInactive(SpeakerDate since, bool keepIfPermanent) {
    removeWhere([since](const Speaker& speaker) { return speaker.updatedAt < since; }, keepIfPermanent, " due to inactivity");
}

void SpeakerManager::removeSpeakersInactive(double seconds, bool keepIfPermanent) {
    // Kept inside the clock's range; a span that is not a number removes nothing.
    if (std::isnan(seconds) || seconds > 9e9) seconds = 9e9;
    if (seconds < -9e9) seconds = -9e9;
    const auto span = std::chrono::duration_cast<SpeakerDate::duration>(std::chrono::duration<double>(seconds));
    removeSpeakersInactive(clock_->now() - span, keepIfPermanent);
}

void SpeakerManager::removeSpeakers(const std::function<bool(const Speaker&)>& predicate, bool keepIfPermanent) {
    removeWhere(predicate, keepIfPermanent, " based on predicate");
}

bool SpeakerManager::reassignSegment(const platform::sys::Uuid& segmentId, const std::string& from, const std::string& to) {
    auto source = speakerDatabase_.find(from);
    auto destination = speakerDatabase_.find(to);
    if (source == speakerDatabase_.end() || destination == speakerDatabase_.end()) {
        logger_.warning("One or both speakers not found: from=" + from + ", to=" + to);
        return false;
    }
    // Moving an entry within one history would only duplicate it.
    if (from == to) return false;
    auto& history = source->second.rawEmbeddings;
    auto entry = std::find_if(history.begin(), history.end(), [&](const RawEmbedding& e) { return e.segmentId() == segmentId; });
    if (entry == history.end()) {
        logger_.warning("Segment " + segmentId.string() + " not found in speaker " + from);
        return false;
    }
    destination->second.rawEmbeddings.push_back(std::move(*entry));
    history.erase(entry);
    logger_.info("Reassigned segment " + segmentId.string() + " from " + from + " to " + to);
    return true;
}

std::vector<std::string> SpeakerManager::getCurrentSpeakerNames() const {
    return speakerIds();
}

SpeakerManager::GlobalStats SpeakerManager::getGlobalSpeakerStats() const {
    if (speakerDatabase_.empty()) return {0, 0, 0, 0};
    const auto total = static_cast<std::int64_t>(speakerDatabase_.size());
    float duration = 0;
    float updates = 0;
    std::int64_t withHistory = 0;
    for (const auto& entry : speakerDatabase_) {
        duration += entry.second.duration;
        updates += static_cast<float>(entry.second.updateCount);
        withHistory += entry.second.rawEmbeddings.empty() ? 0 : 1;
    }
    const float average = updates / static_cast<float>(total) / 10;
    logger_.info("Global stats - Speakers: " + std::to_string(total) + ", Duration: " + platform::text::formatFixed(duration, 1) +
                 "s, Avg confidence: " + platform::text::formatFixed(average, 2) + ", With history: " + std::to_string(withHistory));
    return {total, duration, std::min(average, 1.0f), withHistory};
}

}  // namespace korvane
