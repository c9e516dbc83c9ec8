#pragma once

#include <exception>
#include <optional>
#include <string>

#include "korvane/shared/AudioStream.h"
#include "platform/sys/Error.h"

namespace korvane {

// Errors of the sliding-window recognizer and its session.
class SlidingWindowAsrError : public platform::Error {
public:
    enum class Kind {
        streamAlreadyExists,
        audioBufferProcessingFailed,
        audioConversionFailed,
        modelProcessingFailed,
        invalidConfiguration,
        modelsNotLoaded,
        bufferOverflow,
    };

    static SlidingWindowAsrError streamAlreadyExists(AudioSource source);
    static SlidingWindowAsrError audioBufferProcessingFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError audioConversionFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError modelProcessingFailed(std::exception_ptr underlying);
    static SlidingWindowAsrError invalidConfiguration(const std::string& message);
    static SlidingWindowAsrError modelsNotLoaded();
    static SlidingWindowAsrError bufferOverflow();

    Kind kind() const { return kind_; }
    // The source of streamAlreadyExists.
    const std::optional<AudioSource>& source() const { return source_; }
    // The wrapped error of the three failure cases.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    SlidingWindowAsrError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}
    static SlidingWindowAsrError wrapping(Kind kind, const std::string& prefix, std::exception_ptr underlying);

    Kind kind_;
    std::optional<AudioSource> source_;
    std::exception_ptr underlying_;
};

}  // namespace korvane
