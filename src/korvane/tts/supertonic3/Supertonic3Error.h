#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// The error of every Supertonic-3 component; each text begins with "Supertonic3 ".
class Supertonic3Error : public platform::Error {
public:
    enum class Kind {
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        unsupportedLanguage,
        voiceStyleLoadFailed,
        voiceStyleShapeMismatch,
        unicodeIndexerLoadFailed,
        configLoadFailed,
        textTooLong,
        inferenceFailed,
        invalidTensorShape,
        notInitialized,
        emptyText,
    };

    static Supertonic3Error modelFileNotFound(const std::string& fileName);
    static Supertonic3Error corruptedModel(const std::string& fileName, const std::string& underlying);
    static Supertonic3Error downloadFailed(const std::string& detail);
    static Supertonic3Error unsupportedLanguage(const std::string& tag);
    static Supertonic3Error voiceStyleLoadFailed(const std::string& path, const std::string& underlying);
    static Supertonic3Error voiceStyleShapeMismatch(const std::string& component, const std::vector<std::int64_t>& expected,
                                                    const std::vector<std::int64_t>& got);
    static Supertonic3Error unicodeIndexerLoadFailed(const std::string& detail);
    static Supertonic3Error configLoadFailed(const std::string& detail);
    static Supertonic3Error textTooLong(std::int64_t charCount, std::int64_t maxLength);
    static Supertonic3Error inferenceFailed(const std::string& stage, const std::string& underlying);
    static Supertonic3Error invalidTensorShape(const std::string& stage, const std::string& expected, const std::string& got);
    static Supertonic3Error notInitialized();
    static Supertonic3Error emptyText();

    // "[1, 50, 256]": how lists of integers appear in the texts.
    static std::string listText(const std::vector<std::int64_t>& values);

    Kind kind() const { return kind_; }
    // The first payload: the file name, tag, path, component or stage, or the case's only string.
    const std::string& detail() const { return detail_; }
    // The underlying error's text; the expected shape text of invalidTensorShape.
    const std::string& underlying() const { return underlying_; }
    // The got text of invalidTensorShape.
    const std::string& got() const { return got_; }

private:
    Supertonic3Error(Kind kind, std::string description, std::string detail = {}, std::string underlying = {})
        : Error(std::move(description)), kind_(kind), detail_(std::move(detail)), underlying_(std::move(underlying)) {}

    Kind kind_;
    std::string detail_;
    std::string underlying_;
    std::string got_;
};

}  // namespace korvane
