#include "korvane/tts/magpie/MagpieError.h"

namespace korvane {

MagpieError MagpieError::modelFileNotFound(const std::string& file) {
    return {Kind::modelFileNotFound, "Magpie model file not found: " + file, file};
}

MagpieError MagpieError::corruptedModel(const std::string& name, const std::string& underlying) {
    return {Kind::corruptedModel, "Magpie model appears corrupted: " + name + " (" + underlying + ")", name, underlying};
}

MagpieError MagpieError::downloadFailed(const std::string& detail) {
    return {Kind::downloadFailed, "Magpie download failed: " + detail, detail};
}

MagpieError MagpieError::invalidConstants(const std::string& detail) {
    return {Kind::invalidConstants, "Magpie constants invalid: " + detail, detail};
}

MagpieError MagpieError::unsupportedLanguage(const std::string& code) {
    return {Kind::unsupportedLanguage, "Magpie does not support language code: " + code, code};
}

MagpieError MagpieError::tokenizerDataMissing(const std::string& language, const std::string& file) {
    return {Kind::tokenizerDataMissing, "Tokenizer data missing for " + language + ": " + file, language, file};
}

MagpieError MagpieError::textTooLong(std::int64_t tokenCount, std::int64_t maxLength) {
    return {Kind::textTooLong,
            "Text produced " + std::to_string(tokenCount) + " tokens; Magpie accepts at most " + std::to_string(maxLength) + ".",
            {},
            {},
            tokenCount,
            maxLength};
}

MagpieError MagpieError::invalidNpyFile(const std::string& path, const std::string& reason) {
    return {Kind::invalidNpyFile, "Invalid .npy file at " + path + ": " + reason, path, reason};
}

MagpieError MagpieError::inferenceFailed(const std::string& stage, const std::string& underlying) {
    return {Kind::inferenceFailed, "Magpie " + stage + " inference failed: " + underlying, stage, underlying};
}

MagpieError MagpieError::invalidSpeakerIndex(std::int64_t index) {
    // The bound is part of the text, not the speaker count.
    return {Kind::invalidSpeakerIndex, "Invalid Magpie speaker index " + std::to_string(index) + " (valid range: 0..<5).", {}, {}, index};
}

MagpieError MagpieError::notInitialized() {
    return {Kind::notInitialized, "Magpie TTS manager has not been initialized. Call initialize() first."};
}

}  // namespace korvane
