#include "korvane/diarizer/DiarizerSegment.h"

#include <algorithm>

#include "korvane/diarizer/FrameArithmetic.h"

namespace korvane {

DiarizerSegment::DiarizerSegment(std::int64_t speakerIndex, std::int64_t startFrame, std::int64_t endFrame, bool finalized,
                                 float frameDurationSeconds, float activity)
    : speakerIndex(speakerIndex),
      startFrame(startFrame),
      endFrame(endFrame),
      isFinalized(finalized),
      activity(activity),
      id_(platform::sys::Uuid::random()),
      frameDurationSeconds_(frameDurationSeconds) {}

DiarizerSegment DiarizerSegment::fromTimes(std::int64_t speakerIndex, float startTime, float endTime, bool finalized,
                                           float frameDurationSeconds, float activity) {
    return DiarizerSegment(speakerIndex, frames::fromSeconds(startTime, frameDurationSeconds),
                           frames::fromSeconds(endTime, frameDurationSeconds), finalized, frameDurationSeconds, activity);
}

std::int64_t DiarizerSegment::length() const {
    return frames::narrow(frames::wide(endFrame) - startFrame);
}

float DiarizerSegment::duration() const {
    return frameDurationSeconds_ * static_cast<float>(length());
}
float DiarizerSegment::startTime() const {
    return frameDurationSeconds_ * static_cast<float>(startFrame);
}
float DiarizerSegment::endTime() const {
    return frameDurationSeconds_ * static_cast<float>(endFrame);
}

std::string DiarizerSegment::speakerLabel() const {
    return "Speaker " + std::to_string(speakerIndex);
}

bool DiarizerSegment::overlaps(const DiarizerSegment& other) const {
    return endFrame >= other.startFrame && other.endFrame >= startFrame;
}

void DiarizerSegment::absorb(const DiarizerSegment& other) {
    const float ownLength = static_cast<float>(length());
    const float otherLength = static_cast<float>(other.length());
    const float total = ownLength + otherLength;
    activity = total > 0.0f ? (activity * ownLength + other.activity * otherLength) / total : 0.0f;
    startFrame = std::min(startFrame, other.startFrame);
    endFrame = std::max(endFrame, other.endFrame);
}

void DiarizerSegment::extendEnd(std::int64_t toFrame) {
    endFrame = std::max(endFrame, toFrame);
}
void DiarizerSegment::extendStart(std::int64_t toFrame) {
    startFrame = std::min(startFrame, toFrame);
}

}  // namespace korvane
