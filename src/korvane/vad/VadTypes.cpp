#include "korvane/vad/VadTypes.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace korvane {

std::int64_t secondsToSamples(double seconds, double sampleRate) {
    const double product = seconds * sampleRate;
    // 2^63 is exact in double; anything at or above it does not fit.
    if (!std::isfinite(product) || product >= 9223372036854775808.0 || product < -9223372036854775808.0) {
        throw std::invalid_argument("sample position out of range: " + std::to_string(seconds) + " s");
    }
    return static_cast<std::int64_t>(product);
}

VadSegmentationConfig::VadSegmentationConfig(double minSpeechDuration, double minSilenceDuration, double maxSpeechDuration,
                                             double speechPadding, float silenceThresholdForSplit, std::optional<float> negativeThreshold,
                                             float negativeThresholdOffset, double minSilenceAtMaxSpeech,
                                             bool useMaxPossibleSilenceAtMaxSpeech)
    : minSpeechDuration(minSpeechDuration),
      minSilenceDuration(minSilenceDuration),
      maxSpeechDuration(maxSpeechDuration),
      speechPadding(speechPadding),
      silenceThresholdForSplit(silenceThresholdForSplit),
      negativeThreshold(negativeThreshold),
      negativeThresholdOffset(negativeThresholdOffset),
      minSilenceAtMaxSpeech(minSilenceAtMaxSpeech),
      useMaxPossibleSilenceAtMaxSpeech(useMaxPossibleSilenceAtMaxSpeech) {
    validate();
}

void VadSegmentationConfig::validate() const {
    auto require = [](bool ok, const char* field) {
        if (!ok) throw std::invalid_argument(std::string("VadSegmentationConfig: ") + field + " out of range");
    };
    // Written so that NaN fails every test.
    require(silenceThresholdForSplit >= 0 && silenceThresholdForSplit <= 1, "silenceThresholdForSplit");
    require(minSpeechDuration >= 0, "minSpeechDuration");
    require(minSilenceDuration >= 0, "minSilenceDuration");
    require(speechPadding >= 0, "speechPadding");
    require(negativeThresholdOffset >= 0, "negativeThresholdOffset");
    require(minSilenceAtMaxSpeech >= 0, "minSilenceAtMaxSpeech");
    require(maxSpeechDuration > 0, "maxSpeechDuration");
    require(!negativeThreshold || (*negativeThreshold >= 0 && *negativeThreshold <= 1), "negativeThreshold");
}

float VadSegmentationConfig::effectiveNegativeThreshold(float baseThreshold) const {
    if (negativeThreshold) return *negativeThreshold;
    const float value = baseThreshold - negativeThresholdOffset;
    return value <= 0.01f ? 0.01f : value;
}

float VadSegmentationConfig::speechThreshold(float detectorThreshold) const {
    if (!negativeThreshold) return detectorThreshold;
    const float value = *negativeThreshold + negativeThresholdOffset;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace korvane
