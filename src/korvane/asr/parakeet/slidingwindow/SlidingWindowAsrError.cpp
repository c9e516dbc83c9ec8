#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrError.h"

namespace korvane {

SlidingWindowAsrError SlidingWindowAsrError::wrapping(Kind kind, const std::string& prefix, std::exception_ptr underlying) {
    SlidingWindowAsrError error(kind, prefix + platform::describe(underlying));
    error.underlying_ = std::move(underlying);
    return error;
}

SlidingWindowAsrError SlidingWindowAsrError::streamAlreadyExists(AudioSource source) {
    SlidingWindowAsrError error(Kind::streamAlreadyExists, "A stream already exists for source: " + std::string(name(source)));
    error.source_ = source;
    return error;
}

SlidingWindowAsrError SlidingWindowAsrError::audioBufferProcessingFailed(std::exception_ptr underlying) {
    return wrapping(Kind::audioBufferProcessingFailed, "Audio buffer processing failed: ", std::move(underlying));
}

SlidingWindowAsrError SlidingWindowAsrError::audioConversionFailed(std::exception_ptr underlying) {
    return wrapping(Kind::audioConversionFailed, "Audio conversion failed: ", std::move(underlying));
}

SlidingWindowAsrError SlidingWindowAsrError::modelProcessingFailed(std::exception_ptr underlying) {
    return wrapping(Kind::modelProcessingFailed, "Model processing failed: ", std::move(underlying));
}

SlidingWindowAsrError SlidingWindowAsrError::invalidConfiguration(const std::string& message) {
    return SlidingWindowAsrError(Kind::invalidConfiguration, "Invalid configuration: " + message);
}

SlidingWindowAsrError SlidingWindowAsrError::modelsNotLoaded() {
    return SlidingWindowAsrError(Kind::modelsNotLoaded, "ASR models have not been loaded");
}

SlidingWindowAsrError SlidingWindowAsrError::bufferOverflow() {
    return SlidingWindowAsrError(Kind::bufferOverflow, "Audio buffer overflow occurred");
}

}  // namespace korvane
