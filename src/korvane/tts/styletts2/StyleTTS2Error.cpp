#include "korvane/tts/styletts2/StyleTTS2Error.h"

#include <algorithm>

#include "korvane/tts/styletts2/StyleTTS2Constants.h"

namespace korvane {

StyleTTS2Error StyleTTS2Error::modelFileNotFound(const std::string& name) {
    StyleTTS2Error error(Kind::modelFileNotFound, "StyleTTS2 model file not found: " + name);
    error.detail_ = name;
    return error;
}

StyleTTS2Error StyleTTS2Error::corruptedModel(const std::string& name, const std::string& underlying) {
    StyleTTS2Error error(Kind::corruptedModel, "StyleTTS2 model appears corrupted: " + name + " (" + underlying + ")");
    error.detail_ = name;
    error.underlying_ = underlying;
    return error;
}

StyleTTS2Error StyleTTS2Error::downloadFailed(const std::string& message) {
    StyleTTS2Error error(Kind::downloadFailed, "StyleTTS2 download failed: " + message);
    error.detail_ = message;
    return error;
}

StyleTTS2Error StyleTTS2Error::unsupportedReferenceAudio(const std::string& message) {
    StyleTTS2Error error(Kind::unsupportedReferenceAudio, "StyleTTS2 reference audio could not be loaded: " + message);
    error.detail_ = message;
    return error;
}

StyleTTS2Error StyleTTS2Error::textTooLong(std::int64_t tokenCount, std::int64_t maxLength) {
    StyleTTS2Error error(Kind::textTooLong, "Text produced " + std::to_string(tokenCount) + " tokens; StyleTTS2 max bucket holds " +
                                                std::to_string(maxLength) + ".");
    error.tokenCount_ = tokenCount;
    error.maxLength_ = maxLength;
    return error;
}

StyleTTS2Error StyleTTS2Error::noBucketAvailable(std::int64_t tokenCount) {
    const auto& buckets = StyleTTS2Constants::bucketTokenSizes;
    const std::int64_t largest = *std::max_element(buckets.begin(), buckets.end());
    StyleTTS2Error error(Kind::noBucketAvailable, "No StyleTTS2 token-axis bucket fits " + std::to_string(tokenCount) +
                                                      " tokens (max bucket = " + std::to_string(largest) + ").");
    error.tokenCount_ = tokenCount;
    return error;
}

StyleTTS2Error StyleTTS2Error::phonemizationFailed(const std::string& message) {
    StyleTTS2Error error(Kind::phonemizationFailed, "StyleTTS2 phonemization failed: " + message);
    error.detail_ = message;
    return error;
}

StyleTTS2Error StyleTTS2Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
    StyleTTS2Error error(Kind::inferenceFailed, "StyleTTS2 " + stage + " inference failed: " + underlying);
    error.detail_ = stage;
    error.underlying_ = underlying;
    return error;
}

StyleTTS2Error StyleTTS2Error::invalidTensorShape(const std::string& stage, const std::string& expected, const std::string& got) {
    StyleTTS2Error error(Kind::invalidTensorShape, "StyleTTS2 " + stage + " tensor shape mismatch: expected " + expected + ", got " + got);
    error.detail_ = stage;
    error.expected_ = expected;
    error.got_ = got;
    return error;
}

StyleTTS2Error StyleTTS2Error::notInitialized() {
    return StyleTTS2Error(Kind::notInitialized, "StyleTTS2 manager has not been initialized. Call initialize() first.");
}

}  // namespace korvane
