#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// Failures of the offline diarization pipeline.
class OfflineDiarizationError : public platform::Error {
public:
    enum class Kind { modelNotLoaded, invalidConfiguration, invalidBatchSize, processingFailed, exportFailed, noSpeechDetected };

    static OfflineDiarizationError modelNotLoaded(std::string name) {
        return {Kind::modelNotLoaded, "Model not loaded: ", std::move(name)};
    }
    static OfflineDiarizationError invalidConfiguration(std::string message) {
        return {Kind::invalidConfiguration, "Invalid configuration: ", std::move(message)};
    }
    static OfflineDiarizationError invalidBatchSize(std::string message) {
        return {Kind::invalidBatchSize, "Invalid batch size: ", std::move(message)};
    }
    static OfflineDiarizationError processingFailed(std::string message) {
        return {Kind::processingFailed, "Processing failed: ", std::move(message)};
    }
    static OfflineDiarizationError exportFailed(std::string message) {
        return {Kind::exportFailed, "Failed to export data: ", std::move(message)};
    }
    static OfflineDiarizationError noSpeechDetected() { return {Kind::noSpeechDetected, "No speech detected in audio", ""}; }

    Kind kind() const { return kind_; }
    // The text the case carries; empty for noSpeechDetected.
    const std::string& message() const { return message_; }

private:
    OfflineDiarizationError(Kind kind, const char* prefix, std::string message)
        : Error(prefix + message), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace korvane
