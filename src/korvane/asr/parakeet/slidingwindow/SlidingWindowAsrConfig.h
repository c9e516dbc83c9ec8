#pragma once

#include <optional>

#include "korvane/asr/parakeet/ASRConfig.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtConfig.h"

namespace korvane {

// How the sliding-window recognizer cuts live audio into windows and when it confirms text.
// Durations are in seconds; a default-made configuration is the `defaultConfig()` preset.
struct SlidingWindowAsrConfig {
    double chunkSeconds = 15.0;               // the centre chunk of a window, also the step between windows
    double hypothesisChunkSeconds = 2.0;      // carried for callers; the windows do not use it
    double leftContextSeconds = 10.0;         // decoded again before the centre chunk
    double rightContextSeconds = 2.0;         // needed after the centre chunk before a streaming window runs
    double minContextForConfirmation = 10.0;  // audio received before anything is confirmed
    double confirmationThreshold = 0.85;      // window confidence needed for confirmation
    std::optional<TdtConfig> tdtConfig;       // none: TdtConfig::defaultConfig()

    SlidingWindowAsrConfig() = default;
    SlidingWindowAsrConfig(double chunkSeconds, double hypothesisChunkSeconds, double leftContextSeconds, double rightContextSeconds,
                           double minContextForConfirmation, double confirmationThreshold,
                           std::optional<TdtConfig> tdtConfig = std::nullopt);
    // The chunk and threshold given; hypothesis min(chunk / 2, 1) ignoring not-a-number; 10 s
    // left, 2 s right, 10 s before confirmation.
    SlidingWindowAsrConfig(double confirmationThreshold, double chunkDuration);

    static SlidingWindowAsrConfig defaultConfig() { return SlidingWindowAsrConfig{}; }
    // 11 s chunks with 2 s of context on each side.
    static SlidingWindowAsrConfig streaming();
    static SlidingWindowAsrConfig custom(double chunkDuration, double confirmationThreshold);

    SlidingWindowAsrConfig applying(TdtConfig tdtConfig) const;
    // The inner batch recognizer's configuration.
    ASRConfig asrConfig() const;

    bool operator==(const SlidingWindowAsrConfig&) const = default;
};

}  // namespace korvane
