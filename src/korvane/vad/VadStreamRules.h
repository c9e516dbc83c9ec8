#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "korvane/vad/VadTypes.h"

namespace korvane {

namespace detail {

// 10^places; powers of ten up to 10^22 are exact in double, as std::pow gives them.
inline double decimalScale(int places) {
    const int magnitude = places < 0 ? -places : places;
    if (magnitude > 22) return std::pow(10.0, places);
    double scale = 1;
    for (int i = 0; i < magnitude; ++i) scale *= 10;
    return places < 0 ? 1 / scale : scale;
}

}  // namespace detail

// How a stream's chunks are judged and its events' times reported.
struct VadStreamRules {
    const VadSegmentationConfig& config;
    float detectorThreshold;
    bool returnSeconds;
    int timeResolution;
};

// The streaming event rules for one chunk of `chunkLength` samples at 16 kHz scored `probability`:
// moves the stream's position, trigger and pending end on (its model state is left alone) and
// returns the event, if any. Inline: callers run it once per chunk of long streams.
inline std::optional<VadStreamEvent> advanceVadStream(VadStreamState& state, float probability, std::int64_t chunkLength,
                                                      const VadStreamRules& rules) {
    const auto& [config, detectorThreshold, returnSeconds, timeResolution] = rules;
    const std::int64_t padding = secondsToSamples(config.speechPadding, 16000);
    const std::int64_t minSilence = secondsToSamples(config.minSilenceDuration, 16000);
    const float speechThreshold = config.speechThreshold(detectorThreshold);
    const float negativeThreshold = config.effectiveNegativeThreshold(detectorThreshold);
    const float q = probability;
    const std::int64_t n = chunkLength;
    const std::int64_t end = state.processedSamples + n;
    state.processedSamples = end;

    std::optional<VadStreamEvent> event;
    if (q >= speechThreshold) {
        if (!state.triggered)
            event.emplace(VadStreamEvent{VadStreamEvent::Kind::speechStart, std::max<std::int64_t>(0, end - padding - n), {}});
        state.triggered = true;
        state.tempEndSample.reset();
    } else if (q < negativeThreshold && state.triggered) {
        // The silence is measured from the end of its first chunk.
        const std::int64_t silenceEnd = state.tempEndSample.value_or(end);
        if (end - silenceEnd < minSilence) {
            state.tempEndSample = silenceEnd;
        } else {
            event.emplace(VadStreamEvent{VadStreamEvent::Kind::speechEnd, std::max<std::int64_t>(0, silenceEnd + padding - n), {}});
            state.triggered = false;
            state.tempEndSample.reset();
        }
    }
    if (event && returnSeconds) {
        const double scale = detail::decimalScale(timeResolution);
        event->time = std::round(static_cast<double>(event->sampleIndex) / 16000.0 * scale) / scale;
    }
    return event;
}

}  // namespace korvane
