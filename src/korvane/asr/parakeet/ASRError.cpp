#include "korvane/asr/parakeet/ASRError.h"

namespace korvane {

ASRError ASRError::processingFailed(const std::string& message) {
    ASRError error(Kind::processingFailed, "ASR processing failed: " + message);
    error.message_ = message;
    return error;
}

ASRError ASRError::unsupportedPlatform(const std::string& message) {
    ASRError error(Kind::unsupportedPlatform, message);
    error.message_ = message;
    return error;
}

ASRError ASRError::streamingConversionFailed(std::exception_ptr underlying) {
    ASRError error(Kind::streamingConversionFailed, "Streaming audio conversion failed: " + platform::describe(underlying));
    error.underlying_ = std::move(underlying);
    return error;
}

ASRError ASRError::fileAccessFailed(const std::filesystem::path& file, std::exception_ptr underlying) {
    ASRError error(Kind::fileAccessFailed, "Failed to access audio file at " + file.string() + ": " + platform::describe(underlying));
    error.file_ = file;
    error.underlying_ = std::move(underlying);
    return error;
}

ASRError ASRError::notInitialized() { return ASRError(Kind::notInitialized, "AsrManager not initialized. Call initialize() first."); }

ASRError ASRError::invalidAudioData() {
    return ASRError(Kind::invalidAudioData, "Invalid audio data provided. Must be at least 300ms of 16kHz audio.");
}

ASRError ASRError::modelLoadFailed() { return ASRError(Kind::modelLoadFailed, "Failed to load Parakeet CoreML models."); }

ASRError ASRError::modelCompilationFailed() {
    return ASRError(Kind::modelCompilationFailed, "CoreML model compilation failed after recovery attempts.");
}

}  // namespace korvane
