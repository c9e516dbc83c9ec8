#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "korvane/diarizer/DiarizerSegment.h"
#include "platform/sys/Uuid.h"

namespace korvane {

// One speaker slot of a timeline with its finalized and tentative segment lists. Shared between
// the timeline and its callers (std::shared_ptr); every member takes the speaker's own lock, so
// a caller may read it on any thread while the timeline writes to it.
class DiarizerSpeaker final {
public:
    // The speaker's state without its identity.
    struct Snapshot {
        std::optional<std::string> name;
        std::int64_t index = 0;
        std::vector<DiarizerSegment> finalizedSegments;
        std::vector<DiarizerSegment> tentativeSegments;
    };

    // A fresh random identity.
    explicit DiarizerSpeaker(std::int64_t index, std::optional<std::string> name = std::nullopt);
    DiarizerSpeaker(platform::sys::Uuid id, std::int64_t index, std::optional<std::string> name = std::nullopt);
    // A fresh random identity with the snapshot's name, slot and lists.
    explicit DiarizerSpeaker(const Snapshot& snapshot);

    DiarizerSpeaker(const DiarizerSpeaker&) = delete;
    DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

    const platform::sys::Uuid& id() const { return id_; }

    std::optional<std::string> name() const;
    void rename(std::optional<std::string> name);
    // The slot this speaker occupies in its timeline.
    std::int64_t index() const;
    void reassign(std::int64_t toSlot);

    std::vector<DiarizerSegment> finalizedSegments() const;
    std::vector<DiarizerSegment> tentativeSegments() const;
    void setFinalizedSegments(std::vector<DiarizerSegment> segments);
    void setTentativeSegments(std::vector<DiarizerSegment> segments);

    // The name, else "Speaker " and the slot.
    std::string description() const;
    bool hasSegments() const;
    std::int64_t segmentCount() const;
    std::int64_t finalizedSegmentCount() const;
    std::int64_t tentativeSegmentCount() const;
    // The last tentative segment, else the last finalized one.
    std::optional<DiarizerSegment> lastSegment() const;
    // Seconds, summed in single precision.
    float speechDuration() const;
    float finalizedSpeechDuration() const;
    float tentativeSpeechDuration() const;
    // Summed segment lengths; throw DiarizerTimelineError beyond the 64-bit range.
    std::int64_t numSpeechFrames() const;
    std::int64_t numFinalizedSpeechFrames() const;
    std::int64_t numTentativeSpeechFrames() const;

    // Moves the tentative list onto the end of the finalized one; the segments keep their flags.
    void finalize();
    // Empties both lists.
    void reset();
    // Takes the snapshot's slot and lists, and its name unless keepingName.
    void rollback(const Snapshot& snapshot, bool keepingName);
    Snapshot takeSnapshot() const;
    void clearTentative(bool keepingCapacity);

    // To the finalized list when the segment's flag says so, else to the tentative list.
    void append(const DiarizerSegment& segment);
    void appendFinalized(const DiarizerSegment& segment);
    void appendTentative(const DiarizerSegment& segment);

    // The last tentative segment, else the last finalized one.
    std::optional<DiarizerSegment> popLast();
    std::optional<DiarizerSegment> popLastFinalized();
    std::optional<DiarizerSegment> popLastTentative();
    std::optional<DiarizerSegment> popLast(bool fromFinalized);
    // Removes the segment lastSegment() names when the predicate accepts it. The predicate runs
    // under the speaker's lock and must not touch this speaker; if it throws, nothing changes.
    template <typename Predicate>
    std::optional<DiarizerSegment> popLastIf(Predicate&& predicate) {
        std::lock_guard lock(mutex_);
        auto& list = tentative_.empty() ? finalized_ : tentative_;
        if (list.empty() || !predicate(static_cast<const DiarizerSegment&>(list.back()))) return std::nullopt;
        DiarizerSegment last = list.back();
        list.pop_back();
        return last;
    }

private:
    mutable std::mutex mutex_;
    const platform::sys::Uuid id_;
    std::optional<std::string> name_;
    std::int64_t index_;
    std::vector<DiarizerSegment> finalized_;
    std::vector<DiarizerSegment> tentative_;
};

}  // namespace korvane
