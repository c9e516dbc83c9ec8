#include "korvane/diarizer/DiarizerChunkResult.h"

#include "korvane/diarizer/FrameArithmetic.h"

namespace korvane {

namespace {

float valueAt(const std::vector<float>& predictions, std::int64_t frameCount, std::int64_t speaker, std::int64_t frame,
              std::int64_t numSpeakers) {
    if (speaker < 0 || frame < 0 || frame >= frameCount || speaker >= numSpeakers) return 0.0f;
    const frames::Wide index = frames::wide(frame) * numSpeakers + speaker;
    if (index >= static_cast<frames::Wide>(predictions.size())) return 0.0f;
    return predictions[static_cast<std::size_t>(index)];
}

}  // namespace

std::int64_t DiarizerChunkResult::tentativeStartFrame() const {
    return frames::narrow(frames::wide(startFrame) + finalizedFrameCount);
}

float DiarizerChunkResult::probability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const {
    return valueAt(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}

float DiarizerChunkResult::tentativeProbability(std::int64_t speaker, std::int64_t frame, std::int64_t numSpeakers) const {
    return valueAt(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

}  // namespace korvane
