#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.h"

#include <cmath>
#include <utility>

namespace korvane {

SlidingWindowAsrConfig::SlidingWindowAsrConfig(double chunkSeconds, double hypothesisChunkSeconds, double leftContextSeconds,
                                               double rightContextSeconds, double minContextForConfirmation, double confirmationThreshold,
                                               std::optional<TdtConfig> tdtConfig)
    : chunkSeconds(chunkSeconds),
      hypothesisChunkSeconds(hypothesisChunkSeconds),
      leftContextSeconds(leftContextSeconds),
      rightContextSeconds(rightContextSeconds),
      minContextForConfirmation(minContextForConfirmation),
      confirmationThreshold(confirmationThreshold),
      tdtConfig(std::move(tdtConfig)) {}

SlidingWindowAsrConfig::SlidingWindowAsrConfig(double confirmationThreshold, double chunkDuration)
    : SlidingWindowAsrConfig(chunkDuration, std::fmin(chunkDuration * 0.5, 1.0), 10.0, 2.0, 10.0, confirmationThreshold) {}

SlidingWindowAsrConfig SlidingWindowAsrConfig::streaming() {
    return SlidingWindowAsrConfig(11.0, 1.0, 2.0, 2.0, 10.0, 0.8);
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::custom(double chunkDuration, double confirmationThreshold) {
    return SlidingWindowAsrConfig(confirmationThreshold, chunkDuration);
}

SlidingWindowAsrConfig SlidingWindowAsrConfig::applying(TdtConfig given) const {
    SlidingWindowAsrConfig copy = *this;
    copy.tdtConfig = std::move(given);
    return copy;
}

ASRConfig SlidingWindowAsrConfig::asrConfig() const {
    return ASRConfig({.sampleRate = 16000,
                      .tdtConfig = tdtConfig.value_or(TdtConfig::defaultConfig()),
                      .encoderHiddenSize = 1024,
                      .parallelChunkConcurrency = 4,
                      .streamingEnabled = true,
                      .streamingThreshold = 480000,
                      .melChunkContext = true,
                      .dualDecodeArbitration = false});
}

}  // namespace korvane
