#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "platform/sys/Uuid.h"

namespace korvane {

// One speaker segment: frames startFrame up to but not including endFrame of one slot.
// Equality and order look at the frames and the slot only (order: start, then end, then slot);
// the identifier, the flag, the frame duration and the activity take no part.
class DiarizerSegment {
public:
    // A new random identifier every time.
    DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool finalized, float frameDurationSeconds,
                    float activity = 0.0f);
    // Start and end in seconds, converted to frames (rounded half away from zero, in single
    // precision); throws DiarizerTimelineError when they cannot be.
    static DiarizerSegment fromTimes(std::int64_t speakerIndex, float startTime, float endTime, bool finalized, float frameDurationSeconds,
                                     float activity = 0.0f);

    std::int64_t speakerIndex;
    // Negative when the onset pad reaches before frame 0.
    std::int64_t startFrame;
    std::int64_t endFrame;
    bool isFinalized;
    // Mean activity of the frames that made the segment.
    float activity;

    const platform::sys::Uuid& id() const { return id_; }
    float frameDurationSeconds() const { return frameDurationSeconds_; }

    // endFrame − startFrame; throws DiarizerTimelineError beyond the 64-bit range.
    std::int64_t length() const;
    // The following are in single precision.
    float duration() const;
    float startTime() const;
    float endTime() const;
    // "Speaker " and the slot.
    std::string speakerLabel() const;

    // Segments that only touch count as overlapping.
    bool overlaps(const DiarizerSegment& other) const;
    // Takes the union of both spans, the activity averaged with the two lengths as weights.
    void absorb(const DiarizerSegment& other);
    void extendEnd(std::int64_t toFrame);
    void extendStart(std::int64_t toFrame);

    friend bool operator==(const DiarizerSegment& a, const DiarizerSegment& b) {
        return a.startFrame == b.startFrame && a.endFrame == b.endFrame && a.speakerIndex == b.speakerIndex;
    }
    friend std::weak_ordering operator<=>(const DiarizerSegment& a, const DiarizerSegment& b) {
        if (auto order = a.startFrame <=> b.startFrame; order != 0) return order;
        if (auto order = a.endFrame <=> b.endFrame; order != 0) return order;
        return a.speakerIndex <=> b.speakerIndex;
    }

private:
    platform::sys::Uuid id_;
    float frameDurationSeconds_;
};

}  // namespace korvane
