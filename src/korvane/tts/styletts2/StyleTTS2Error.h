#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The error of every StyleTTS2 component. Errors of the platform and of other components that
// StyleTTS2 only passes on keep their own types.
class StyleTTS2Error : public platform::Error {
public:
    enum class Kind {
        modelFileNotFound,
        corruptedModel,
        downloadFailed,
        unsupportedReferenceAudio,
        textTooLong,
        noBucketAvailable,
        phonemizationFailed,
        inferenceFailed,
        invalidTensorShape,
        notInitialized,
    };

    static StyleTTS2Error modelFileNotFound(const std::string& name);
    static StyleTTS2Error corruptedModel(const std::string& name, const std::string& underlying);
    static StyleTTS2Error downloadFailed(const std::string& message);
    static StyleTTS2Error unsupportedReferenceAudio(const std::string& message);
    static StyleTTS2Error textTooLong(std::int64_t tokenCount, std::int64_t maxLength);
    static StyleTTS2Error noBucketAvailable(std::int64_t tokenCount);
    static StyleTTS2Error phonemizationFailed(const std::string& message);
    static StyleTTS2Error inferenceFailed(const std::string& stage, const std::string& underlying);
    static StyleTTS2Error invalidTensorShape(const std::string& stage, const std::string& expected, const std::string& got);
    static StyleTTS2Error notInitialized();

    Kind kind() const { return kind_; }
    // The first text payload: the file name, the message or the stage; empty for the cases without one.
    const std::string& detail() const { return detail_; }
    // The underlying error's text of corruptedModel and inferenceFailed.
    const std::string& underlying() const { return underlying_; }
    // The shapes of invalidTensorShape.
    const std::string& expected() const { return expected_; }
    const std::string& got() const { return got_; }
    // The token count of textTooLong and noBucketAvailable.
    std::int64_t tokenCount() const { return tokenCount_; }
    // The longest bucket of textTooLong.
    std::int64_t maxLength() const { return maxLength_; }

    bool operator==(const StyleTTS2Error& other) const {
        return kind_ == other.kind_ && detail_ == other.detail_ && underlying_ == other.underlying_ && expected_ == other.expected_ &&
               got_ == other.got_ && tokenCount_ == other.tokenCount_ && maxLength_ == other.maxLength_;
    }

private:
    StyleTTS2Error(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}

    Kind kind_;
    std::string detail_;
    std::string underlying_;
    std::string expected_;
    std::string got_;
    std::int64_t tokenCount_ = 0;
    std::int64_t maxLength_ = 0;
};

}  // namespace korvane
