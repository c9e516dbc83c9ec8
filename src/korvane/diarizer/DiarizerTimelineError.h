#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// Errors of the streaming diarization timeline and its records. Besides the two misalignment
// cases, input that no stream can produce is refused here rather than computed with: unusable
// frame durations, configurations and snapshots a timeline cannot run on, and frame indices
// beyond the 64-bit range.
class DiarizerTimelineError : public platform::Error {
public:
    enum class Kind {
        misalignedFinalizedPredictions,
        misalignedTentativePredictions,
        unconvertibleSeconds,
        invalidConfiguration,
        incompleteSnapshot,
        frameOverflow,
    };

    // count: the length of the offending array; speakers: the timeline's slot count.
    static DiarizerTimelineError misalignedFinalizedPredictions(std::int64_t count, std::int64_t speakers);
    static DiarizerTimelineError misalignedTentativePredictions(std::int64_t count, std::int64_t speakers);
    static DiarizerTimelineError unconvertibleSeconds(float seconds, float frameDurationSeconds);
    static DiarizerTimelineError invalidConfiguration(const std::string& reason);
    // count: the snapshot's segment states; speakers: the timeline's slot count.
    static DiarizerTimelineError incompleteSnapshot(std::int64_t count, std::int64_t speakers);
    static DiarizerTimelineError frameOverflow();

    Kind kind() const { return kind_; }
    // The two numbers of the misalignment and snapshot cases; 0 for the others.
    std::int64_t count() const { return count_; }
    std::int64_t speakers() const { return speakers_; }

private:
    DiarizerTimelineError(Kind kind, std::string description, std::int64_t count = 0, std::int64_t speakers = 0)
        : Error(std::move(description)), kind_(kind), count_(count), speakers_(speakers) {}

    Kind kind_;
    std::int64_t count_;
    std::int64_t speakers_;
};

}  // namespace korvane
