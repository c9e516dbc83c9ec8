#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The errors of the Sortformer diarizer, its model and its state updater.
class SortformerError : public platform::Error {
public:
    enum class Kind {
        modelLoadFailed,
        preprocessorFailed,
        inferenceFailed,
        invalidState,
        configurationError,
        insufficientChunkLength,
        insufficientPredsLength,
        notInitialized,
        invalidAudioData,
    };

    static SortformerError modelLoadFailed(const std::string& message);
    static SortformerError preprocessorFailed(const std::string& message);
    static SortformerError inferenceFailed(const std::string& message);
    static SortformerError invalidState(const std::string& message);
    static SortformerError configurationError(const std::string& message);
    static SortformerError insufficientChunkLength(const std::string& message);
    static SortformerError insufficientPredsLength(const std::string& message);
    static SortformerError notInitialized();
    static SortformerError invalidAudioData();

    Kind kind() const { return kind_; }
    // The case's message; empty for the two cases without one.
    const std::string& message() const { return message_; }

private:
    SortformerError(Kind kind, std::string description, std::string message = {})
        : Error(std::move(description)), kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace korvane
