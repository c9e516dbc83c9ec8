#include <algorithm>
#include <cmath>

#include "korvane/vad/VadManager.h"

namespace korvane {

VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk, const VadStreamState& state,
                                                  const VadSegmentationConfig& config, bool returnSeconds, int timeResolution) {
    const std::int64_t padding = secondsToSamples(config.speechPadding, sampleRate);
    const std::int64_t minSilence = secondsToSamples(config.minSilenceDuration, sampleRate);
    const float speechThreshold = config.speechThreshold(config_.defaultThreshold);
    const float negativeThreshold = config.effectiveNegativeThreshold(config_.defaultThreshold);

    VadResult chunkResult;
    {
        std::lock_guard lock(mutex_);
        chunkResult = processChunkLocked(chunk, state.modelState);
    }
    const float q = chunkResult.probability;
    const auto n = static_cast<std::int64_t>(chunk.size());
    const std::int64_t end = state.processedSamples + n;

    VadStreamResult result;
    result.probability = q;
    result.state.modelState = std::move(chunkResult.outputState);
    result.state.processedSamples = end;
    result.state.triggered = state.triggered;
    result.state.tempEndSample = state.tempEndSample;

    std::optional<VadStreamEvent> event;
    if (q >= speechThreshold) {
        if (!state.triggered) event = VadStreamEvent{VadStreamEvent::Kind::speechStart, std::max<std::int64_t>(0, end - padding - n), {}};
        result.state.triggered = true;
        result.state.tempEndSample.reset();
    } else if (q < negativeThreshold) {
        if (state.triggered) {
            // The silence is measured from the end of its first chunk.
            const std::int64_t silenceEnd = state.tempEndSample.value_or(end);
            if (end - silenceEnd < minSilence) {
                result.state.tempEndSample = silenceEnd;
            } else {
                event = VadStreamEvent{VadStreamEvent::Kind::speechEnd, std::max<std::int64_t>(0, silenceEnd + padding - n), {}};
                result.state.triggered = false;
                result.state.tempEndSample.reset();
            }
        }
    }
    if (event && returnSeconds) {
        const double scale = std::pow(10.0, timeResolution);
        event->time = std::round(static_cast<double>(event->sampleIndex) / 16000.0 * scale) / scale;
    }
    result.event = event;
    return result;
}

}  // namespace korvane
