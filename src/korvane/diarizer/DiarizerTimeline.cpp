#include "korvane/diarizer/DiarizerTimeline.h"

#include <cmath>
#include <set>

#include "korvane/diarizer/DiarizerTimelineError.h"
#include "korvane/diarizer/FrameArithmetic.h"

namespace korvane {

namespace {

const DiarizerTimelineConfig& validated(const DiarizerTimelineConfig& config) {
    auto refuse = [](const std::string& field, std::int64_t value, const char* bound) {
        throw DiarizerTimelineError::invalidConfiguration(field + " must be " + bound + " (it is " + std::to_string(value) + ")");
    };
    if (config.numSpeakers < 1) refuse("numSpeakers", config.numSpeakers, "at least 1");
    const std::pair<const char*, std::int64_t> counts[] = {{"onsetPadFrames", config.onsetPadFrames},
                                                           {"offsetPadFrames", config.offsetPadFrames},
                                                           {"minFramesOn", config.minFramesOn},
                                                           {"minFramesOff", config.minFramesOff}};
    for (const auto& [field, value] : counts) {
        if (value < 0) refuse(field, value, "at least 0");
    }
    if (config.maxStoredFrames && *config.maxStoredFrames < 0) refuse("maxStoredFrames", *config.maxStoredFrames, "at least 0");
    return config;
}

std::int64_t frameCount(std::size_t length, std::int64_t numSpeakers) {
    return static_cast<std::int64_t>(length) / numSpeakers;
}

}  // namespace

DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config)
    : config_(validated(config)), scratches_(static_cast<std::size_t>(config_.numSpeakers)) {}

DiarizerTimeline::DiarizerTimeline(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
                                   DiarizerTimelineConfig config, bool isComplete)
    : DiarizerTimeline(std::move(config)) {
    rebuild(finalizedPredictions, tentativePredictions, false, isComplete);
}

DiarizerTimeline::DiarizerTimeline(std::span<const float> allPredictions, DiarizerTimelineConfig config, bool isComplete)
    : DiarizerTimeline(allPredictions, {}, std::move(config), isComplete) {}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config) : config_(validated(config)) {
    restore(snapshot);
    if (!config_.storeSegments) return;
    for (const auto& [slot, speaker] : snapshot.speakers) speakers_[slot] = std::make_shared<DiarizerSpeaker>(speaker);
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& configured) : DiarizerTimeline(configured.snapshot, configured.config) {}

// MARK: Feeding

void DiarizerTimeline::verifyPredictionCounts(std::size_t finalized, std::size_t tentative) const {
    const auto n = static_cast<std::size_t>(config_.numSpeakers);
    if (finalized % n != 0) {
        throw DiarizerTimelineError::misalignedFinalizedPredictions(static_cast<std::int64_t>(finalized), config_.numSpeakers);
    }
    if (tentative % n != 0) {
        throw DiarizerTimelineError::misalignedTentativePredictions(static_cast<std::int64_t>(tentative), config_.numSpeakers);
    }
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
    std::lock_guard lock(mutex_);
    return addChunkUnlocked(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(std::span<const float> finalizedPredictions,
                                                        std::span<const float> tentativePredictions) {
    std::lock_guard lock(mutex_);
    DiarizerChunkResult chunk;
    chunk.finalizedPredictions.assign(finalizedPredictions.begin(), finalizedPredictions.end());
    chunk.finalizedFrameCount = frameCount(finalizedPredictions.size(), config_.numSpeakers);
    chunk.startFrame = finalizedCursorFrame_;
    chunk.tentativePredictions.assign(tentativePredictions.begin(), tentativePredictions.end());
    chunk.tentativeFrameCount = frameCount(tentativePredictions.size(), config_.numSpeakers);
    return addChunkUnlocked(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::addChunkUnlocked(const DiarizerChunkResult& chunk) {
    verifyPredictionCounts(chunk.finalizedPredictions.size(), chunk.tentativePredictions.size());

    // Everything that can fail is computed before the timeline changes.
    DiarizerTimelineUpdate update{{}, {}, chunk};
    std::vector<SegmentScratch> scratches = scratches_;
    updateSegments(chunk.finalizedPredictions, finalizedCursorFrame_, true, false, scratches, update.finalizedSegments);
    const std::int64_t cursor = frames::narrow(frames::wide(finalizedCursorFrame_) + chunk.finalizedFrameCount);
    updateSegments(chunk.tentativePredictions, cursor, false, true, scratches, update.tentativeSegments);

    if (config_.maxStoredFrames != 0) {
        finalizedPredictions_.insert(finalizedPredictions_.end(), chunk.finalizedPredictions.begin(), chunk.finalizedPredictions.end());
        trimPredictions();
    }
    tentativePredictions_ = chunk.tentativePredictions;
    for (const auto& [slot, speaker] : speakers_) speaker->clearTentative(true);
    handToSpeakers(update.finalizedSegments);
    handToSpeakers(update.tentativeSegments);
    scratches_ = std::move(scratches);
    finalizedCursorFrame_ = cursor;
    return update;
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
                                                 bool keepingSpeakers, bool isComplete) {
    std::lock_guard lock(mutex_);
    verifyPredictionCounts(finalizedPredictions.size(), tentativePredictions.size());

    DiarizerTimelineUpdate update;
    update.chunkResult.finalizedPredictions.assign(finalizedPredictions.begin(), finalizedPredictions.end());
    update.chunkResult.finalizedFrameCount = frameCount(finalizedPredictions.size(), config_.numSpeakers);
    update.chunkResult.tentativePredictions.assign(tentativePredictions.begin(), tentativePredictions.end());
    update.chunkResult.tentativeFrameCount = frameCount(tentativePredictions.size(), config_.numSpeakers);
    std::vector<SegmentScratch> scratches(static_cast<std::size_t>(config_.numSpeakers));
    updateSegments(finalizedPredictions, 0, true, false, scratches, update.finalizedSegments);
    const std::int64_t cursor = update.chunkResult.finalizedFrameCount;
    updateSegments(tentativePredictions, cursor, false, true, scratches, update.tentativeSegments);

    resetUnlocked(keepingSpeakers);
    finalizedPredictions_ = update.chunkResult.finalizedPredictions;
    tentativePredictions_ = update.chunkResult.tentativePredictions;
    handToSpeakers(update.finalizedSegments);
    handToSpeakers(update.tentativeSegments);
    scratches_ = std::move(scratches);
    finalizedCursorFrame_ = cursor;
    if (isComplete) {
        finalizeUnlocked();
    } else {
        trimPredictions();
    }
    return update;
}

void DiarizerTimeline::handToSpeakers(const std::vector<DiarizerSegment>& segments) {
    if (!config_.storeSegments) return;
    for (const auto& segment : segments) {
        auto& speaker = speakers_[segment.speakerIndex];
        if (!speaker) speaker = std::make_shared<DiarizerSpeaker>(segment.speakerIndex);
        speaker->append(segment);
    }
}

void DiarizerTimeline::trimPredictions() {
    if (!config_.maxStoredFrames) return;
    const frames::Wide kept = frames::wide(*config_.maxStoredFrames) * config_.numSpeakers;
    const auto stored = static_cast<frames::Wide>(finalizedPredictions_.size());
    if (stored > kept)
        finalizedPredictions_.erase(finalizedPredictions_.begin(),
                                    finalizedPredictions_.begin() + static_cast<std::ptrdiff_t>(stored - kept));
}

void DiarizerTimeline::finalize() {
    std::lock_guard lock(mutex_);
    finalizeUnlocked();
}

void DiarizerTimeline::finalizeUnlocked() {
    const std::int64_t cursor =
        frames::narrow(frames::wide(finalizedCursorFrame_) + frameCount(tentativePredictions_.size(), config_.numSpeakers));
    finalizedPredictions_.insert(finalizedPredictions_.end(), tentativePredictions_.begin(), tentativePredictions_.end());
    finalizedCursorFrame_ = cursor;
    tentativePredictions_.clear();
    for (const auto& [slot, speaker] : speakers_) speaker->finalize();
    trimPredictions();
}

// MARK: Resets and snapshots

void DiarizerTimeline::resetUnlocked(bool keepingSpeakers) {
    finalizedPredictions_.clear();
    tentativePredictions_.clear();
    finalizedCursorFrame_ = 0;
    scratches_.assign(static_cast<std::size_t>(config_.numSpeakers), SegmentScratch{});
    if (keepingSpeakers) {
        for (const auto& [slot, speaker] : speakers_) speaker->reset();
    } else {
        speakers_.clear();
    }
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
    std::lock_guard lock(mutex_);
    resetUnlocked(keepingSpeakers);
}

void DiarizerTimeline::resetKeepingSpeakersWhere(const std::function<bool(DiarizerSpeaker&)>& keep) {
    std::lock_guard lock(mutex_);
    std::set<std::int64_t> dropped;
    for (const auto& [slot, speaker] : speakers_) {
        if (!keep(*speaker)) dropped.insert(slot);
    }
    for (std::int64_t slot : dropped) speakers_.erase(slot);
    resetUnlocked(true);
}

DiarizerTimeline::Snapshot DiarizerTimeline::takeSnapshot() const {
    std::lock_guard lock(mutex_);
    Snapshot snapshot{{}, finalizedPredictions_, tentativePredictions_, finalizedCursorFrame_, scratches_};
    for (const auto& [slot, speaker] : speakers_) snapshot.speakers.emplace(slot, speaker->takeSnapshot());
    return snapshot;
}

void DiarizerTimeline::restore(const Snapshot& snapshot) {
    if (snapshot.scratches.size() < static_cast<std::size_t>(config_.numSpeakers)) {
        throw DiarizerTimelineError::incompleteSnapshot(static_cast<std::int64_t>(snapshot.scratches.size()), config_.numSpeakers);
    }
    finalizedPredictions_ = snapshot.finalizedPredictions;
    tentativePredictions_ = snapshot.tentativePredictions;
    finalizedCursorFrame_ = snapshot.numFinalizedFrames;
    scratches_ = snapshot.scratches;
}

void DiarizerTimeline::rollback(const Snapshot& snapshot, bool keepingSpeakers) {
    std::lock_guard lock(mutex_);
    restore(snapshot);
    for (auto it = speakers_.begin(); it != speakers_.end();) {
        const auto entry = snapshot.speakers.find(it->first);
        if (entry != snapshot.speakers.end()) {
            it->second->rollback(entry->second, keepingSpeakers);
            ++it;
        } else if (!keepingSpeakers) {
            it = speakers_.erase(it);
        } else {
            ++it;
        }
    }
}

// MARK: Speakers

std::optional<std::int64_t> DiarizerTimeline::chooseSlot(std::optional<std::int64_t> index) const {
    if (index) {
        if (*index < 0 || *index >= config_.numSpeakers) return std::nullopt;
        return index;
    }
    for (std::int64_t slot = 0; slot < config_.numSpeakers; ++slot) {
        if (!speakers_.contains(slot)) return slot;
    }
    return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(std::optional<std::string> name, std::optional<std::int64_t> index) {
    std::lock_guard lock(mutex_);
    if (!config_.storeSegments) return nullptr;
    const auto slot = chooseSlot(index);
    if (!slot) return nullptr;
    auto& speaker = speakers_[*slot];
    if (speaker) {
        speaker->rename(std::move(name));
    } else {
        speaker = std::make_shared<DiarizerSpeaker>(*slot, std::move(name));
    }
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                                 std::optional<std::int64_t> index, bool transferCurrentSegment) {
    std::lock_guard lock(mutex_);
    if (!config_.storeSegments || !speaker) return nullptr;
    const auto slot = chooseSlot(index);
    if (!slot) return nullptr;
    SegmentScratch& scratch = scratches_[static_cast<std::size_t>(*slot)];
    const auto occupant = speakers_.find(*slot);
    if (!transferCurrentSegment) {
        scratch = SegmentScratch{};
    } else if (scratch.speaking && occupant != speakers_.end()) {
        const std::int64_t runStart = scratch.startFrame;
        // Lock order: one speaker at a time, so the segment is popped before it is appended.
        const auto running =
            occupant->second->popLastIf([runStart](const DiarizerSegment& segment) { return segment.startFrame >= runStart; });
        if (running) speaker->append(*running);
    }
    speaker->reassign(*slot);
    speakers_[*slot] = speaker;
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(std::int64_t index, bool clearCurrentSegment) {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= config_.numSpeakers) return nullptr;
    if (clearCurrentSegment) scratches_[static_cast<std::size_t>(index)] = SegmentScratch{};
    const auto occupant = speakers_.find(index);
    if (occupant == speakers_.end()) return nullptr;
    auto speaker = occupant->second;
    speakers_.erase(occupant);
    return speaker;
}

// MARK: Queries

std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> DiarizerTimeline::speakers() const {
    std::lock_guard lock(mutex_);
    return speakers_;
}

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
    std::lock_guard lock(mutex_);
    return finalizedPredictions_;
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
    std::lock_guard lock(mutex_);
    return tentativePredictions_;
}

std::int64_t DiarizerTimeline::numFinalizedFrames() const {
    std::lock_guard lock(mutex_);
    return finalizedCursorFrame_;
}

std::int64_t DiarizerTimeline::numTentativeFrames() const {
    std::lock_guard lock(mutex_);
    return frameCount(tentativePredictions_.size(), config_.numSpeakers);
}

std::int64_t DiarizerTimeline::numFrames() const {
    std::lock_guard lock(mutex_);
    return frames::narrow(frames::wide(finalizedCursorFrame_) + frameCount(tentativePredictions_.size(), config_.numSpeakers));
}

float DiarizerTimeline::finalizedDuration() const {
    return static_cast<float>(numFinalizedFrames()) * config_.frameDurationSeconds;
}
float DiarizerTimeline::tentativeDuration() const {
    return static_cast<float>(numTentativeFrames()) * config_.frameDurationSeconds;
}
float DiarizerTimeline::duration() const {
    return static_cast<float>(numFrames()) * config_.frameDurationSeconds;
}

bool DiarizerTimeline::hasSegments() const {
    std::lock_guard lock(mutex_);
    for (const auto& [slot, speaker] : speakers_) {
        if (speaker->hasSegments()) return true;
    }
    return false;
}

namespace {

// Element `offset` + speaker of a stored array, where `offset` is where the frame's values start.
float storedValue(const std::vector<float>& predictions, frames::Wide offset, std::int64_t speaker, std::int64_t numSpeakers) {
    const auto length = static_cast<frames::Wide>(predictions.size());
    if (speaker < 0 || speaker >= numSpeakers || offset < 0 || offset >= length || offset + speaker >= length) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return predictions[static_cast<std::size_t>(offset + speaker)];
}

}  // namespace

float DiarizerTimeline::probability(std::int64_t speaker, std::int64_t frame) const {
    std::lock_guard lock(mutex_);
    const frames::Wide offset =
        (frames::wide(frame) - finalizedCursorFrame_) * config_.numSpeakers + static_cast<frames::Wide>(finalizedPredictions_.size());
    return storedValue(finalizedPredictions_, offset, speaker, config_.numSpeakers);
}

float DiarizerTimeline::tentativeProbability(std::int64_t speaker, std::int64_t frame) const {
    std::lock_guard lock(mutex_);
    const frames::Wide offset = (frames::wide(frame) - finalizedCursorFrame_) * config_.numSpeakers;
    return storedValue(tentativePredictions_, offset, speaker, config_.numSpeakers);
}

}  // namespace korvane
