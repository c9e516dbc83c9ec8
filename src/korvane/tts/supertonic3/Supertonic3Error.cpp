#include "korvane/tts/supertonic3/Supertonic3Error.h"

#include "korvane/shared/StringUtils.h"
#include "korvane/tts/supertonic3/Supertonic3Constants.h"

namespace korvane {

namespace {
const std::string prefix = "Supertonic3 ";
}  // namespace

std::string Supertonic3Error::listText(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
    return text + "]";
}

Supertonic3Error Supertonic3Error::modelFileNotFound(const std::string& fileName) {
    return {Kind::modelFileNotFound, prefix + "model file not found: " + fileName, fileName};
}

Supertonic3Error Supertonic3Error::corruptedModel(const std::string& fileName, const std::string& underlying) {
    return {Kind::corruptedModel, prefix + "model appears corrupted: " + fileName + " (" + underlying + ")", fileName, underlying};
}

Supertonic3Error Supertonic3Error::downloadFailed(const std::string& detail) {
    return {Kind::downloadFailed, prefix + "download failed: " + detail, detail};
}

Supertonic3Error Supertonic3Error::unsupportedLanguage(const std::string& tag) {
    std::string available;
    for (const auto& language : Supertonic3Constants::availableLanguages()) available += (available.empty() ? "" : ", ") + language;
    return {Kind::unsupportedLanguage, prefix + "unsupported language " + StringUtils::quotedExcerpt(tag) + ". Available: " + available,
            tag};
}

Supertonic3Error Supertonic3Error::voiceStyleLoadFailed(const std::string& path, const std::string& underlying) {
    return {Kind::voiceStyleLoadFailed, prefix + "voice style load failed at " + path + ": " + underlying, path, underlying};
}

Supertonic3Error Supertonic3Error::voiceStyleShapeMismatch(const std::string& component, const std::vector<std::int64_t>& expected,
                                                           const std::vector<std::int64_t>& got) {
    Supertonic3Error error(
        Kind::voiceStyleShapeMismatch,
        prefix + "voice style " + component + " shape mismatch: expected " + listText(expected) + ", got " + listText(got), component,
        listText(expected));
    error.got_ = listText(got);
    return error;
}

Supertonic3Error Supertonic3Error::unicodeIndexerLoadFailed(const std::string& detail) {
    return {Kind::unicodeIndexerLoadFailed, prefix + "unicode_indexer.json load failed: " + detail, detail};
}

Supertonic3Error Supertonic3Error::configLoadFailed(const std::string& detail) {
    return {Kind::configLoadFailed, prefix + "tts.json load failed: " + detail, detail};
}

Supertonic3Error Supertonic3Error::textTooLong(std::int64_t charCount, std::int64_t maxLength) {
    return {Kind::textTooLong,
            prefix + "input chunk has " + std::to_string(charCount) + " chars; max chunk length is " + std::to_string(maxLength) + "."};
}

Supertonic3Error Supertonic3Error::inferenceFailed(const std::string& stage, const std::string& underlying) {
    return {Kind::inferenceFailed, prefix + stage + " inference failed: " + underlying, stage, underlying};
}

Supertonic3Error Supertonic3Error::invalidTensorShape(const std::string& stage, const std::string& expected, const std::string& got) {
    Supertonic3Error error(Kind::invalidTensorShape, prefix + stage + " tensor shape mismatch: expected " + expected + ", got " + got,
                           stage, expected);
    error.got_ = got;
    return error;
}

Supertonic3Error Supertonic3Error::notInitialized() {
    return {Kind::notInitialized, prefix + "manager has not been initialized. Call initialize() first."};
}

Supertonic3Error Supertonic3Error::emptyText() {
    return {Kind::emptyText, prefix + "received empty text after normalization."};
}

}  // namespace korvane
