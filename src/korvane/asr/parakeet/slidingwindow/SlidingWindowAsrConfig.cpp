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
    return ASRConfig(16000, tdtConfig.value_or(TdtConfig::defaultConfig()), 1024, 4, true, 480000, true, false);
}

}  // namespace korvane
