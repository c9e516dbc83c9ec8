#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// One block of model output for a timeline. Prediction arrays are frame-major: slot s of frame f
// is element f × numSpeakers + s. The fields are stored as given; the counts are not checked
// against the arrays.
struct DiarizerChunkResult {
    // Frames the model will not revise any more.
    std::vector<float> finalizedPredictions;
    std::int64_t finalizedFrameCount = 0;
    // Absolute index of the first finalized frame.
    std::int64_t startFrame = 0;
    // The frames after the finalized ones, which later output may still revise.
    std::vector<float> tentativePredictions;
    std::int64_t tentativeFrameCount = 0;

    // startFrame + finalizedFrameCount; throws DiarizerTimelineError beyond the 64-bit range.
    std::int64_t tentativeStartFrame() const;

    // The value of a slot in a frame counted from the first finalized (tentative) frame; 0 for a
    // negative argument, a frame at or beyond the frame count, a speaker at or beyond
    // numSpeakers, or an element beyond the array.
    float probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;
    float tentativeProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const;

    bool operator==(const DiarizerChunkResult&) const = default;
};

}  // namespace korvane
