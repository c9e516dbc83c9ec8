#include "korvane/diarizer/DiarizerTimelineConfig.h"

#include <cmath>

#include "korvane/diarizer/FrameArithmetic.h"

namespace korvane {

std::int64_t frames::fromSeconds(float seconds, float frameDurationSeconds) {
    if (!(frameDurationSeconds > 0.0f) || !std::isfinite(frameDurationSeconds)) {
        throw DiarizerTimelineError::unconvertibleSeconds(seconds, frameDurationSeconds);
    }
    const float rounded = std::round(seconds / frameDurationSeconds);
    // 2^63 is exact in single precision; the negated bound is the smallest 64-bit value.
    constexpr float bound = 9223372036854775808.0f;
    if (!(rounded >= -bound && rounded < bound)) throw DiarizerTimelineError::unconvertibleSeconds(seconds, frameDurationSeconds);
    return static_cast<std::int64_t>(rounded);
}

DiarizerTimelineConfig DiarizerTimelineConfig::fromSeconds(std::optional<std::int64_t> numSpeakers,
                                                           std::optional<float> frameDurationSeconds, float onsetThreshold,
                                                           float offsetThreshold, float onsetPadSeconds, float offsetPadSeconds,
                                                           float minDurationOn, float minDurationOff, DiarizerActivityType activityType,
                                                           std::optional<std::int64_t> maxStoredFrames, bool storeSegments) {
    DiarizerTimelineConfig config = defaultConfig(numSpeakers, frameDurationSeconds);
    config.onsetThreshold = onsetThreshold;
    config.offsetThreshold = offsetThreshold;
    config.setOnsetPadSeconds(onsetPadSeconds);
    config.setOffsetPadSeconds(offsetPadSeconds);
    config.setMinDurationOn(minDurationOn);
    config.setMinDurationOff(minDurationOff);
    config.activityType = activityType;
    config.maxStoredFrames = maxStoredFrames;
    config.storeSegments = storeSegments;
    return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::defaultConfig(std::optional<std::int64_t> numSpeakers,
                                                             std::optional<float> frameDurationSeconds) {
    DiarizerTimelineConfig config;
    config.numSpeakers = numSpeakers.value_or(1);
    config.frameDurationSeconds = frameDurationSeconds.value_or(0.08f);
    return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::sortformerDefault() {
    return defaultConfig(4, 0.08f);
}

float DiarizerTimelineConfig::onsetPadSeconds() const {
    return static_cast<float>(onsetPadFrames) * frameDurationSeconds;
}
float DiarizerTimelineConfig::offsetPadSeconds() const {
    return static_cast<float>(offsetPadFrames) * frameDurationSeconds;
}
float DiarizerTimelineConfig::minDurationOn() const {
    return static_cast<float>(minFramesOn) * frameDurationSeconds;
}
float DiarizerTimelineConfig::minDurationOff() const {
    return static_cast<float>(minFramesOff) * frameDurationSeconds;
}

void DiarizerTimelineConfig::setOnsetPadSeconds(float seconds) {
    onsetPadFrames = frames::fromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setOffsetPadSeconds(float seconds) {
    offsetPadFrames = frames::fromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setMinDurationOn(float seconds) {
    minFramesOn = frames::fromSeconds(seconds, frameDurationSeconds);
}
void DiarizerTimelineConfig::setMinDurationOff(float seconds) {
    minFramesOff = frames::fromSeconds(seconds, frameDurationSeconds);
}

}  // namespace korvane
