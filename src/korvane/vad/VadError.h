#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The voice activity detector's error type.
class VadError : public platform::Error {
public:
    enum class Kind { modelProcessingFailed, notInitialized, modelLoadingFailed };

    static VadError modelProcessingFailed(const std::string& message) {
        return VadError(Kind::modelProcessingFailed, "Model processing failed: " + message, message);
    }
    static VadError notInitialized() { return VadError(Kind::notInitialized, "VAD system not initialized"); }
    static VadError modelLoadingFailed() { return VadError(Kind::modelLoadingFailed, "Failed to load VAD model"); }

    Kind kind() const { return kind_; }
    // The text of modelProcessingFailed; empty for the other cases.
    const std::string& message() const { return message_; }

private:
    VadError(Kind kind, std::string description, std::string message = {})
        : Error(std::move(description)), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace korvane
