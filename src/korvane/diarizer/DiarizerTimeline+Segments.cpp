#include "korvane/diarizer/DiarizerTimeline.h"
#include "korvane/diarizer/FrameArithmetic.h"

namespace korvane {

using frames::narrow;
using frames::wide;
using frames::Wide;

namespace {

std::int64_t plus(std::int64_t a, std::int64_t b) {
    return narrow(wide(a) + b);
}

}  // namespace

void DiarizerTimeline::updateSegments(std::span<const float> predictions, std::int64_t firstFrame, bool isFinalized,
                                      bool addTrailingTentative, std::vector<SegmentScratch>& scratches,
                                      std::vector<DiarizerSegment>& emitted) const {
    if (predictions.empty() && !addTrailingTentative) return;

    const std::int64_t n = config_.numSpeakers;
    const auto frameCount = predictions.size() / static_cast<std::size_t>(n);
    const float on = config_.onsetThreshold;
    const float off = config_.offsetThreshold;
    const Wide onsetPad = config_.onsetPadFrames;
    const Wide offsetPad = config_.offsetPadFrames;
    const Wide minLength = onsetPad + offsetPad + config_.minFramesOn;
    const Wide maxGap = config_.minFramesOff;
    const Wide end = wide(firstFrame) + static_cast<Wide>(frameCount);
    const Wide commitLimit = end - maxGap - onsetPad - offsetPad;
    const Wide trailingEnd = end + offsetPad;
    const auto activity = evaluationFunction(config_.activityType);

    for (std::int64_t slot = 0; slot < n; ++slot) {
        SegmentScratch state = scratches[static_cast<std::size_t>(slot)];
        auto emit = [&] {
            const float mean = state.activeFrameCount >= 1 ? state.activitySum / static_cast<float>(state.activeFrameCount) : 0.0f;
            emitted.emplace_back(slot, state.startFrame, state.endFrame, isFinalized, config_.frameDurationSeconds, mean);
        };
        auto mergeRun = [&](Wide runEnd) {
            state.endFrame = narrow(runEnd);
            state.activitySum += state.unmergedActivitySum;
            state.activeFrameCount = plus(state.activeFrameCount, state.unmergedActiveFrameCount);
        };

        for (std::size_t i = 0; i < frameCount; ++i) {
            const float x = predictions[i * static_cast<std::size_t>(n) + static_cast<std::size_t>(slot)];
            if (state.speaking) {
                if (x >= off) {
                    state.unmergedActiveFrameCount = plus(state.unmergedActiveFrameCount, 1);
                    state.unmergedActivitySum += activity(x);
                    continue;
                }
                state.speaking = false;
                const Wide runEnd = wide(firstFrame) + static_cast<Wide>(i) + offsetPad;
                if (runEnd >= state.unmergedStartFrame + minLength) {
                    mergeRun(runEnd);
                    state.hasSegment = true;
                } else {
                    // Too short: a pending segment it continued comes back unchanged.
                    state.hasSegment = state.endFrame >= state.startFrame + minLength;
                }
            } else if (x > on) {
                const std::int64_t runStart = narrow(wide(firstFrame) + static_cast<Wide>(i) - onsetPad);
                state.unmergedStartFrame = runStart;
                state.unmergedActivitySum = activity(x);
                state.unmergedActiveFrameCount = 1;
                state.speaking = true;
                if (state.hasSegment && state.endFrame + maxGap >= runStart) {
                    state.hasSegment = false;  // bridged: the pending segment goes on with this run
                } else if (state.hasSegment) {
                    emit();
                    state.startFrame = runStart;
                    state.activitySum = 0.0f;
                    state.activeFrameCount = 0;
                    state.hasSegment = false;
                } else {
                    state.startFrame = runStart;
                }
            }
        }

        if (isFinalized) {
            if (state.hasSegment && state.endFrame < commitLimit) {
                emit();
                state.activitySum = 0.0f;
                state.activeFrameCount = 0;
                state.hasSegment = false;
            }
            scratches[static_cast<std::size_t>(slot)] = state;
        } else if (state.hasSegment) {
            emit();
        } else if (state.speaking && addTrailingTentative && trailingEnd >= state.startFrame + minLength) {
            // An open run continuing a bridged segment but still too short itself shows the
            // pending part alone.
            if (trailingEnd >= state.unmergedStartFrame + minLength) mergeRun(trailingEnd);
            emit();
        }
    }
}

}  // namespace korvane
