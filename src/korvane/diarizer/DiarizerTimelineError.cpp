#include "korvane/diarizer/DiarizerTimelineError.h"

#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

std::string misaligned(const char* which, std::int64_t count, std::int64_t speakers) {
    return std::string("The number of ") + which + " predictions (" + std::to_string(count) + ") isn't a multiple of the speaker count (" +
           std::to_string(speakers) + ").";
}

}  // namespace

DiarizerTimelineError DiarizerTimelineError::misalignedFinalizedPredictions(std::int64_t count, std::int64_t speakers) {
    return DiarizerTimelineError(Kind::misalignedFinalizedPredictions, misaligned("finalized", count, speakers), count, speakers);
}

DiarizerTimelineError DiarizerTimelineError::misalignedTentativePredictions(std::int64_t count, std::int64_t speakers) {
    return DiarizerTimelineError(Kind::misalignedTentativePredictions, misaligned("tentative", count, speakers), count, speakers);
}

DiarizerTimelineError DiarizerTimelineError::unconvertibleSeconds(float seconds, float frameDurationSeconds) {
    return DiarizerTimelineError(Kind::unconvertibleSeconds, "Cannot convert " + platform::text::shortestDescription(seconds) +
                                                                 " seconds to frames of " +
                                                                 platform::text::shortestDescription(frameDurationSeconds) + " seconds.");
}

DiarizerTimelineError DiarizerTimelineError::invalidConfiguration(const std::string& reason) {
    return DiarizerTimelineError(Kind::invalidConfiguration, "Invalid diarizer timeline configuration: " + reason + ".");
}

DiarizerTimelineError DiarizerTimelineError::incompleteSnapshot(std::int64_t count, std::int64_t speakers) {
    return DiarizerTimelineError(
        Kind::incompleteSnapshot,
        "The snapshot holds " + std::to_string(count) + " segment states for " + std::to_string(speakers) + " speaker slots.", count,
        speakers);
}

DiarizerTimelineError DiarizerTimelineError::frameOverflow() {
    return DiarizerTimelineError(Kind::frameOverflow, "A frame index is beyond the 64-bit range.");
}

}  // namespace korvane
