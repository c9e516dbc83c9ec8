#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieLanguage.h"
#include "korvane/tts/magpie/MagpieSpeaker.h"

// The values callers hand to the Magpie synthesizer and get back from it.
namespace korvane {

// The settings of one synthesis call.
struct MagpieSynthesisOptions {
    float temperature = MagpieConstants::defaultTemperature;
    int topK = MagpieConstants::defaultTopK;
    // Upper bound of decoding steps, and so of audio frames, for one chunk.
    int maxSteps = MagpieConstants::maxSteps;
    // Before this step an end-of-sequence token is neither sampled nor accepted.
    int minFrames = MagpieConstants::minFrames;
    // Exactly 1.0 turns the unconditional guidance pass off.
    float cfgScale = MagpieConstants::defaultCfgScale;
    std::optional<std::uint64_t> seed;
    // Scale the finished audio so that its largest absolute sample is 0.9.
    bool peakNormalize = true;
    // Honour IPA tokens written between vertical bars.
    bool allowIpaOverride = true;

    static MagpieSynthesisOptions defaultOptions() { return {}; }
    bool operator==(const MagpieSynthesisOptions&) const = default;
};

// Token ids a caller brings, not yet padded; the end-of-sequence id may be there or not.
struct MagpiePhonemeTokens {
    std::vector<std::int32_t> tokenIds;
    // Carried for the caller; synthesis does not read it.
    MagpieLanguage language = MagpieLanguage::english;

    bool operator==(const MagpiePhonemeTokens&) const = default;
};

// Seconds spent per stage; for a text of several chunks, sums over the chunks.
struct MagpieSynthesisTimings {
    double textEncoderSeconds = 0;
    double prefillSeconds = 0;
    double arLoopSeconds = 0;
    double decoderStepSeconds = 0;
    double samplerSeconds = 0;
    // Per-chunk decodes may overlap one another in time.
    double nanocodecSeconds = 0;

    bool operator==(const MagpieSynthesisTimings&) const = default;
};

struct MagpieSynthesisResult {
    std::vector<float> samples;  // mono
    int sampleRate = static_cast<int>(MagpieConstants::audioSampleRate);
    // Audio frames decoded, summed over chunks.
    int codeCount = 0;
    // Whether the last chunk ended on an end-of-sequence token rather than at maxSteps.
    bool finishedOnEos = false;
    MagpieSynthesisTimings timings;

    // 0 when the sample rate is below 1.
    double durationSeconds() const { return sampleRate < 1 ? 0.0 : static_cast<double>(samples.size()) / static_cast<double>(sampleRate); }
    bool operator==(const MagpieSynthesisResult&) const = default;
};

}  // namespace korvane
