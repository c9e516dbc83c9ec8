#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The one error type of the Magpie synthesizer: a case, its payload and a fixed text.
class MagpieError : public platform::Error {
public:
    enum class Kind {
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        invalidConstants,
        unsupportedLanguage,
        tokenizerDataMissing,
        textTooLong,
        invalidNpyFile,
        inferenceFailed,
        invalidSpeakerIndex,
        notInitialized,
    };

    static MagpieError modelFileNotFound(const std::string& file);
    static MagpieError corruptedModel(const std::string& name, const std::string& underlying);
    static MagpieError downloadFailed(const std::string& detail);
    static MagpieError invalidConstants(const std::string& detail);
    static MagpieError unsupportedLanguage(const std::string& code);
    // `language` is not always a language: loaders put the missing file's name without its
    // extension there, the Mandarin tokenizer "mandarin", the downloader the language code.
    static MagpieError tokenizerDataMissing(const std::string& language, const std::string& file);
    static MagpieError textTooLong(std::int64_t tokenCount, std::int64_t maxLength);
    static MagpieError invalidNpyFile(const std::string& path, const std::string& reason);
    static MagpieError inferenceFailed(const std::string& stage, const std::string& underlying);
    static MagpieError invalidSpeakerIndex(std::int64_t index);
    static MagpieError notInitialized();

    Kind kind() const { return kind_; }
    // The text payload of the one-text cases: the file (modelFileNotFound), the detail
    // (downloadFailed, invalidConstants) or the language code (unsupportedLanguage).
    const std::string& detail() const { return first_; }
    // corruptedModel: the model's name and the underlying text.
    const std::string& name() const { return first_; }
    // corruptedModel, inferenceFailed: the text of the error underneath.
    const std::string& underlying() const { return second_; }
    // tokenizerDataMissing.
    const std::string& language() const { return first_; }
    const std::string& file() const { return second_; }
    // invalidNpyFile.
    const std::string& path() const { return first_; }
    const std::string& reason() const { return second_; }
    // inferenceFailed.
    const std::string& stage() const { return first_; }
    // textTooLong: the token count and the limit; invalidSpeakerIndex: the index.
    std::int64_t tokenCount() const { return number_; }
    std::int64_t maxLength() const { return limit_; }
    std::int64_t index() const { return number_; }

    bool operator==(const MagpieError& other) const {
        return kind_ == other.kind_ && first_ == other.first_ && second_ == other.second_ && number_ == other.number_ &&
               limit_ == other.limit_;
    }

private:
    MagpieError(Kind kind, std::string description, std::string first = {}, std::string second = {}, std::int64_t number = 0,
                std::int64_t limit = 0)
        : Error(std::move(description)),
          kind_(kind),
          first_(std::move(first)),
          second_(std::move(second)),
          number_(number),
          limit_(limit) {}

    Kind kind_;
    std::string first_;
    std::string second_;
    std::int64_t number_;
    std::int64_t limit_;
};

}  // namespace korvane
