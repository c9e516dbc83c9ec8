#include "korvane/vad/VadTypes.h"

#include <stdexcept>
#include <string>

namespace korvane {

void throwSamplePositionOutOfRange(double seconds) {
    throw std::invalid_argument("sample position out of range: " + std::to_string(seconds) + " s");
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

}  // namespace korvane
