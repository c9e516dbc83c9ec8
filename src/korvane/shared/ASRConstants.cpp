#include "korvane/shared/ASRConstants.h"

#include <algorithm>
#include <cmath>

namespace korvane::ASRConstants {

bool isPunctuationToken(int tokenId) {
    return std::find(punctuationTokens.begin(), punctuationTokens.end(), tokenId) != punctuationTokens.end();
}

std::int64_t calculateEncoderFrames(std::int64_t samples) {
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) / static_cast<double>(samplesPerEncoderFrame)));
}

std::int64_t minimumRequiredSamples(std::int64_t sampleRate) {
    return static_cast<std::int64_t>(static_cast<double>(sampleRate) * minimumAudioDurationSeconds);
}

}  // namespace korvane::ASRConstants
