#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane/diarizer/DiarizerChunkResult.h"
#include "korvane/diarizer/DiarizerSegment.h"
#include "korvane/diarizer/DiarizerSpeaker.h"
#include "korvane/diarizer/DiarizerTimelineConfig.h"
#include "korvane/diarizer/DiarizerTimelineUpdate.h"

namespace korvane {

// The frame-level record of who speaks when, written by a streaming diarizer and read by its
// callers. Each block of model output has finalized frames, which the model will not revise, and
// tentative frames after them, which the next block predicts again. Per slot, a run starts on a
// value above the onset threshold and lasts while values stay at or above the offset threshold;
// runs are padded, too-short runs dropped and short gaps bridged. A segment is committed
// (finalized) once no later frame can change it; everything else is the tentative view, rebuilt
// for every block.
//
// All operations are thread-safe: one lock guards the timeline for the whole of each call, and
// speakers (handed out as shared objects) have their own locks, taken only after the timeline's.
// Errors are DiarizerTimelineError; an operation that throws has changed nothing.
class DiarizerTimeline final {
public:
    // The most negative 64-bit value: "no frame yet" in a fresh segment state.
    static constexpr std::int64_t noFrame = std::numeric_limits<std::int64_t>::min();

    // One slot's segment state carried from block to block.
    struct SegmentScratch {
        bool speaking = false;              // inside a run of activity
        bool hasSegment = false;            // a segment of sufficient length waits to be committed
        std::int64_t startFrame = noFrame;  // padded start of the segment being built or pending
        std::int64_t endFrame = noFrame;    // padded end of the pending segment
        float activitySum = 0.0f;           // activities of the active frames merged into the segment
        std::int64_t activeFrameCount = 0;
        std::int64_t unmergedStartFrame = noFrame;  // padded start of the current run
        float unmergedActivitySum = 0.0f;
        std::int64_t unmergedActiveFrameCount = 0;

        bool operator==(const SegmentScratch&) const = default;
    };

    // Plain data: can restore this timeline or seed a new one.
    struct Snapshot {
        std::map<std::int64_t, DiarizerSpeaker::Snapshot> speakers;
        std::vector<float> finalizedPredictions;
        std::vector<float> tentativePredictions;
        std::int64_t numFinalizedFrames = 0;
        std::vector<SegmentScratch> scratches;
    };

    struct ConfiguredSnapshot {
        DiarizerTimelineConfig config;
        Snapshot snapshot;
    };

    // An empty timeline. Refuses a configuration with fewer than 1 slot or with negative pad,
    // minimum-duration or storage values.
    explicit DiarizerTimeline(DiarizerTimelineConfig config);
    // A timeline rebuilt from whole prediction arrays (see rebuild()), without speakers kept.
    DiarizerTimeline(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
                     DiarizerTimelineConfig config, bool isComplete);
    // The same with every prediction finalized.
    DiarizerTimeline(std::span<const float> allPredictions, DiarizerTimelineConfig config, bool isComplete);
    // A timeline continuing from a snapshot: its predictions, frame count and segment states, and,
    // when the configuration stores segments, new speakers (fresh identities) made from its
    // entries. Refuses a snapshot with fewer segment states than slots.
    DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
    explicit DiarizerTimeline(const ConfiguredSnapshot& configured);

    DiarizerTimeline(const DiarizerTimeline&) = delete;
    DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

    const DiarizerTimelineConfig& config() const { return config_; }
    std::int64_t speakerCapacity() const { return config_.numSpeakers; }

    // Feeding. Both throw a misalignment error when an array's length is not a multiple of the
    // slot count. The update lists the segments this block committed and the whole tentative
    // view. addPredictions() makes the chunk itself: it starts at numFinalizedFrames() and its
    // counts are the arrays' frame counts.
    DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
    DiarizerTimelineUpdate addPredictions(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions);
    // Recomputes everything from frame 0 of whole prediction arrays, after a reset that keeps or
    // drops the speakers; with isComplete the result is finalized.
    DiarizerTimelineUpdate rebuild(std::span<const float> finalizedPredictions, std::span<const float> tentativePredictions,
                                   bool keepingSpeakers, bool isComplete);
    // Makes the latest tentative view final: its predictions, frames and segments. Segment states
    // stay, so later blocks continue where the finalized frames end.
    void finalize();

    // Empties predictions and segment states and sets the frame count to 0. Kept speakers keep
    // their identity, name and slot but lose their segments.
    void reset(bool keepingSpeakers);
    // The same, keeping only the speakers the predicate accepts. The predicate runs under the
    // timeline's lock and must not call back into it; if it throws, nothing changes.
    void resetKeepingSpeakersWhere(const std::function<bool(DiarizerSpeaker&)>& keep);
    Snapshot takeSnapshot() const;
    // Restores predictions, frame count and segment states. Speakers of the snapshot's slots that
    // exist now take back their slot, lists and (unless keepingSpeakers) name; without
    // keepingSpeakers, speakers of other slots are removed. Refuses a snapshot with fewer segment
    // states than slots.
    void rollback(const Snapshot& snapshot, bool keepingSpeakers);

    // Speakers. A slot must lie in 0 ..< speakerCapacity(); none given means the lowest free one.
    // Null when there is no such slot.
    //
    // Names the speaker of the slot, creating it when the slot is empty. Null when the timeline
    // does not store segments.
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::optional<std::string> name, std::optional<std::int64_t> index = std::nullopt);
    // Puts the given speaker into the slot, replacing (and dropping) any speaker there. With
    // transferCurrentSegment, a run still open in the slot continues under the given speaker,
    // taking the replaced speaker's segment of that run along; without, the slot starts afresh.
    // Null when the timeline does not store segments.
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker, std::optional<std::int64_t> index,
                                                   bool transferCurrentSegment);
    // Takes the slot's speaker out of the timeline (with its lists); clearCurrentSegment also
    // starts the slot afresh.
    std::shared_ptr<DiarizerSpeaker> removeSpeaker(std::int64_t index, bool clearCurrentSegment);

    // Queries.
    std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> speakers() const;
    // The stored finalized predictions end at the last finalized frame; with maxStoredFrames
    // they hold at most that many frames.
    std::vector<float> finalizedPredictions() const;
    std::vector<float> tentativePredictions() const;
    // Every frame finalized since the start, including those no longer stored.
    std::int64_t numFinalizedFrames() const;
    std::int64_t numTentativeFrames() const;
    std::int64_t numFrames() const;
    // The frame counts in seconds (single precision).
    float finalizedDuration() const;
    float tentativeDuration() const;
    float duration() const;
    bool hasSegments() const;
    // The stored value of a slot at an absolute frame; not-a-number for a frame no longer stored
    // or not finalized yet, or a slot out of range.
    float probability(std::int64_t speaker, std::int64_t frame) const;
    // The same over the tentative frames, which start at numFinalizedFrames().
    float tentativeProbability(std::int64_t speaker, std::int64_t frame) const;

private:
    DiarizerTimelineUpdate addChunkUnlocked(const DiarizerChunkResult& chunk);
    void verifyPredictionCounts(std::size_t finalized, std::size_t tentative) const;
    // One pass over a frame-major array starting at an absolute frame: appends the segments it
    // emits, each flagged with isFinalized. A finalized pass saves its states in scratches, a
    // tentative pass leaves them alone and, with addTrailingTentative, shows open runs as
    // segments ending at the array's end plus the offset pad. Computes only, so a throw changes
    // nothing.
    void updateSegments(std::span<const float> predictions, std::int64_t firstFrame, bool isFinalized, bool addTrailingTentative,
                        std::vector<SegmentScratch>& scratches, std::vector<DiarizerSegment>& emitted) const;
    // Hands emitted segments to their slots' speakers, creating missing ones.
    void handToSpeakers(const std::vector<DiarizerSegment>& segments);
    void trimPredictions();
    void finalizeUnlocked();
    void resetUnlocked(bool keepingSpeakers);
    std::optional<std::int64_t> chooseSlot(std::optional<std::int64_t> index) const;
    void restore(const Snapshot& snapshot);

    const DiarizerTimelineConfig config_;
    mutable std::mutex mutex_;
    std::map<std::int64_t, std::shared_ptr<DiarizerSpeaker>> speakers_;
    std::vector<float> finalizedPredictions_;
    std::vector<float> tentativePredictions_;
    // Frames finalized since the start: the absolute index of the first tentative frame.
    std::int64_t finalizedCursorFrame_ = 0;
    std::vector<SegmentScratch> scratches_;
};

}  // namespace korvane
