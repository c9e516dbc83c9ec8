#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The errors of the LS-EEND model, its feature stream and its diarizer. The message is the
// description; notInitialized carries none and reads as the platform's generic text.
class LSEENDError : public platform::Error {
public:
    enum class Kind { initializationFailed, inferenceFailed, invalidInputSize, notInitialized };

    static LSEENDError initializationFailed(std::string message);
    static LSEENDError inferenceFailed(std::string message);
    static LSEENDError invalidInputSize(std::string message);
    static LSEENDError notInitialized();

    // "Input size mismatch: new=<offered> expected=<count>"
    static LSEENDError inputSizeMismatch(std::size_t offered, std::size_t expected);

    Kind kind() const { return kind_; }
    // Empty for notInitialized.
    const std::string& message() const { return message_; }

private:
    LSEENDError(Kind kind, std::string description, std::string message)
        : Error(std::move(description)), kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace korvane
