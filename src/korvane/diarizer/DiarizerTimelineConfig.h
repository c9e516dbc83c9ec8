#pragma once

#include <cstdint>
#include <optional>

#include "korvane/diarizer/DiarizerActivityType.h"

namespace korvane {

// How a timeline cuts per-frame activities into segments. Built with designated initialisers
// (unnamed fields keep the defaults below: one slot, 0.08 s frames, thresholds 0.5, no pads, no
// minimum durations, unlimited storage, sigmoid activities, segments stored) or from durations in
// seconds with fromSeconds().
struct DiarizerTimelineConfig {
    std::int64_t numSpeakers = 1;
    float frameDurationSeconds = 0.08f;
    // A silent slot starts a run on a raw value above onsetThreshold and stays in it while the
    // value is at least offsetThreshold.
    float onsetThreshold = 0.5f;
    float offsetThreshold = 0.5f;
    std::int64_t onsetPadFrames = 0;
    std::int64_t offsetPadFrames = 0;
    std::int64_t minFramesOn = 0;
    std::int64_t minFramesOff = 0;
    // The most recent finalized frames of predictions kept; none keeps all, 0 keeps none.
    std::optional<std::int64_t> maxStoredFrames = std::nullopt;
    DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
    // When false the timeline keeps no speakers and only returns segments in its updates.
    bool storeSegments = true;

    // The four durations are converted to frames (seconds / frame duration, rounded half away
    // from zero, in single precision) after the slot count and frame duration take their
    // defaults. Throws DiarizerTimelineError when a duration cannot be converted.
    static DiarizerTimelineConfig fromSeconds(std::optional<std::int64_t> numSpeakers, std::optional<float> frameDurationSeconds,
                                              float onsetThreshold, float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
                                              float minDurationOn, float minDurationOff,
                                              DiarizerActivityType activityType = DiarizerActivityType::sigmoids,
                                              std::optional<std::int64_t> maxStoredFrames = std::nullopt, bool storeSegments = true);
    // Thresholds 0.5, no pads or minimum durations, unlimited storage, sigmoids, segments stored.
    static DiarizerTimelineConfig defaultConfig(std::optional<std::int64_t> numSpeakers = std::nullopt,
                                                std::optional<float> frameDurationSeconds = std::nullopt);
    // defaultConfig with 4 slots and 0.08 s frames.
    static DiarizerTimelineConfig sortformerDefault();

    // The frame counts in seconds (Float(frames) × frame duration). The setters convert back to
    // frames as fromSeconds() does and throw the same way.
    float onsetPadSeconds() const;
    float offsetPadSeconds() const;
    float minDurationOn() const;
    float minDurationOff() const;
    void setOnsetPadSeconds(float seconds);
    void setOffsetPadSeconds(float seconds);
    void setMinDurationOn(float seconds);
    void setMinDurationOff(float seconds);

    bool operator==(const DiarizerTimelineConfig&) const = default;
};

}  // namespace korvane
