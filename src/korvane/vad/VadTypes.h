#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ml/ModelConfiguration.h"

namespace korvane {

struct VadConfig {
    float defaultThreshold = 0.85f;
    bool debugMode = false;
    platform::ml::ComputeUnits computeUnits = platform::ml::ComputeUnits::cpuAndNeuralEngine;

    static VadConfig defaultConfig() { return VadConfig{}; }
};

[[noreturn]] void throwSamplePositionOutOfRange(double seconds);

// Seconds to a sample position: the product in double precision, truncated toward zero.
// A product that is not finite or does not fit in 64 bits throws std::invalid_argument.
inline std::int64_t secondsToSamples(double seconds, double sampleRate) {
    const double product = seconds * sampleRate;
    // ±2^63 are exact in double; NaN fails both tests.
    if (!(product < 9223372036854775808.0 && product >= -9223372036854775808.0)) throwSamplePositionOutOfRange(seconds);
    return static_cast<std::int64_t>(product);
}

struct VadSegmentationConfig {
    double minSpeechDuration = 0.15;
    double minSilenceDuration = 0.75;
    double maxSpeechDuration = 14.0;  // +infinity: never split
    double speechPadding = 0.1;
    float silenceThresholdForSplit = 0.3f;
    std::optional<float> negativeThreshold;
    float negativeThresholdOffset = 0.15f;
    double minSilenceAtMaxSpeech = 0.098;
    bool useMaxPossibleSilenceAtMaxSpeech = true;

    VadSegmentationConfig() = default;
    // Throws std::invalid_argument for values outside their ranges (NaN included).
    VadSegmentationConfig(double minSpeechDuration, double minSilenceDuration, double maxSpeechDuration, double speechPadding,
                          float silenceThresholdForSplit, std::optional<float> negativeThreshold, float negativeThresholdOffset,
                          double minSilenceAtMaxSpeech, bool useMaxPossibleSilenceAtMaxSpeech);

    static VadSegmentationConfig defaultConfig() { return VadSegmentationConfig{}; }

    // The fields can be changed after construction: the operations that read them check again.
    void validate() const;
    float effectiveNegativeThreshold(float baseThreshold) const {
        if (negativeThreshold) return *negativeThreshold;
        const float value = baseThreshold - negativeThresholdOffset;
        return value <= 0.01f ? 0.01f : value;
    }
    // The speech threshold for a detector threshold: an explicit negative threshold moves it to
    // that plus the offset (at most 1).
    float speechThreshold(float detectorThreshold) const {
        if (!negativeThreshold) return detectorThreshold;
        const float value = *negativeThreshold + negativeThresholdOffset;
        return value > 1.0f ? 1.0f : value;
    }

    bool operator==(const VadSegmentationConfig&) const = default;
};

struct VadState {
    static constexpr std::size_t stateSize = 128;
    static constexpr std::size_t contextLength = 64;

    std::vector<float> hiddenState;
    std::vector<float> cellState;
    std::vector<float> context;

    static VadState initial() {
        return VadState{std::vector<float>(stateSize), std::vector<float>(stateSize), std::vector<float>(contextLength)};
    }
    bool operator==(const VadState&) const = default;
};

struct VadResult {
    float probability = 0;
    bool isVoiceActive = false;
    double processingTime = 0;
    VadState outputState;
};

struct VadSegment {
    double startTime = 0;
    double endTime = 0;

    double duration() const { return endTime - startTime; }
    // Throw std::invalid_argument when a position is not finite or does not fit in 64 bits.
    std::int64_t startSample(int sampleRate) const { return secondsToSamples(startTime, sampleRate); }
    std::int64_t endSample(int sampleRate) const { return secondsToSamples(endTime, sampleRate); }
    std::int64_t sampleCount(int sampleRate) const { return endSample(sampleRate) - startSample(sampleRate); }
    bool operator==(const VadSegment&) const = default;
};

struct VadStreamState {
    VadState modelState;
    bool triggered = false;
    std::optional<std::int64_t> tempEndSample;
    std::int64_t processedSamples = 0;

    static VadStreamState initial() { return VadStreamState{VadState::initial(), false, std::nullopt, 0}; }
    bool operator==(const VadStreamState&) const = default;
};

struct VadStreamEvent {
    enum class Kind { speechStart, speechEnd };
    Kind kind = Kind::speechStart;
    std::int64_t sampleIndex = 0;
    std::optional<double> time;

    bool isStart() const { return kind == Kind::speechStart; }
    bool isEnd() const { return kind == Kind::speechEnd; }
    bool operator==(const VadStreamEvent&) const = default;
};

struct VadStreamResult {
    VadStreamState state;
    std::optional<VadStreamEvent> event;
    float probability = 0;
};

}  // namespace korvane
