#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The speech package's recognition error.
class ASRError : public platform::Error {
public:
    enum class Kind {
        processingFailed,
        unsupportedPlatform,
        streamingConversionFailed,
        fileAccessFailed,
        notInitialized,
        invalidAudioData,
        modelLoadFailed,
        modelCompilationFailed,
    };

    static ASRError processingFailed(const std::string& message);
    static ASRError unsupportedPlatform(const std::string& message);
    static ASRError streamingConversionFailed(std::exception_ptr underlying);
    static ASRError fileAccessFailed(const std::filesystem::path& file, std::exception_ptr underlying);
    static ASRError notInitialized();
    static ASRError invalidAudioData();
    static ASRError modelLoadFailed();
    static ASRError modelCompilationFailed();

    Kind kind() const { return kind_; }
    // The message of processingFailed and unsupportedPlatform; empty otherwise.
    const std::string& message() const { return message_; }
    // The file of fileAccessFailed.
    const std::optional<std::filesystem::path>& file() const { return file_; }
    // The error underneath streamingConversionFailed and fileAccessFailed.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    ASRError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}

    Kind kind_;
    std::string message_;
    std::optional<std::filesystem::path> file_;
    std::exception_ptr underlying_;
};

}  // namespace korvane
