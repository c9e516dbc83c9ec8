#pragma once

#include <cstdint>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneConstants.h"

namespace korvane {

// Wall-clock milliseconds of each stage's prediction.
struct KokoroAneStageTimings {
    double albert = 0;
    double postAlbert = 0;
    double alignment = 0;
    double prosody = 0;
    double noise = 0;
    double vocoder = 0;
    double tail = 0;

    // Added in field order.
    double totalMs() const { return albert + postAlbert + alignment + prosody + noise + vocoder + tail; }
    bool operator==(const KokoroAneStageTimings&) const = default;
};

// One utterance through the seven stages.
struct KokoroAneSynthesisResult {
    // Mono, exactly as the tail stage produced them.
    std::vector<float> samples;
    std::int64_t sampleRate = KokoroAneConstants::sampleRate;
    // Token ids fed to the chain, the two boundary ids included.
    std::int64_t encoderTokens = 0;
    // The sum of the integer durations that drove the alignment.
    std::int64_t acousticFrames = 0;
    KokoroAneStageTimings timings;

    double durationSeconds() const { return static_cast<double>(samples.size()) / static_cast<double>(sampleRate); }
};

}  // namespace korvane
