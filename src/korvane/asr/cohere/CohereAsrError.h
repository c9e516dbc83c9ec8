#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The error of the Cohere recognizer: a case and its message, described as a fixed prefix
// followed by the message.
class CohereAsrError : public platform::Error {
public:
    enum class Kind { modelNotFound, encodingFailed, decodingFailed, invalidInput, generationFailed };

    static CohereAsrError modelNotFound(std::string message) { return {Kind::modelNotFound, "Model not found: ", std::move(message)}; }
    static CohereAsrError encodingFailed(std::string message) { return {Kind::encodingFailed, "Encoding failed: ", std::move(message)}; }
    static CohereAsrError decodingFailed(std::string message) { return {Kind::decodingFailed, "Decoding failed: ", std::move(message)}; }
    static CohereAsrError invalidInput(std::string message) { return {Kind::invalidInput, "Invalid input: ", std::move(message)}; }
    static CohereAsrError generationFailed(std::string message) {
        return {Kind::generationFailed, "Generation failed: ", std::move(message)};
    }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    CohereAsrError(Kind kind, const char* prefix, std::string message)
        : Error(prefix + message), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace korvane
