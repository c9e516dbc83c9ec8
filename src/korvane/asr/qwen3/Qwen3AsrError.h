#pragma once

#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The error of the Qwen3 recognizer, its model files and its streaming face: a case and its
// message, described as a fixed prefix followed by the message.
class Qwen3AsrError : public platform::Error {
public:
    enum class Kind { modelNotFound, encoderFailed, decoderFailed, generationFailed, invalidVocabulary };

    static Qwen3AsrError modelNotFound(std::string message) {
        return {Kind::modelNotFound, "Qwen3-ASR model not found: ", std::move(message)};
    }
    static Qwen3AsrError encoderFailed(std::string message) { return {Kind::encoderFailed, "Audio encoder failed: ", std::move(message)}; }
    static Qwen3AsrError decoderFailed(std::string message) { return {Kind::decoderFailed, "Decoder failed: ", std::move(message)}; }
    static Qwen3AsrError generationFailed(std::string message) {
        return {Kind::generationFailed, "Generation failed: ", std::move(message)};
    }
    static Qwen3AsrError invalidVocabulary() { return {Kind::invalidVocabulary, "Invalid vocabulary file", {}}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    Qwen3AsrError(Kind kind, const char* prefix, std::string message)
        : Error(prefix + message), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace korvane
