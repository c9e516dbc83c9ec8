#include "korvane/diarizer/sortformer/SortformerError.h"

namespace korvane {

SortformerError SortformerError::modelLoadFailed(const std::string& message) {
    return SortformerError(Kind::modelLoadFailed, "Failed to load Sortformer model: " + message, message);
}

SortformerError SortformerError::preprocessorFailed(const std::string& message) {
    return SortformerError(Kind::preprocessorFailed, "Preprocessor failed: " + message, message);
}

SortformerError SortformerError::inferenceFailed(const std::string& message) {
    return SortformerError(Kind::inferenceFailed, "Inference failed: " + message, message);
}

SortformerError SortformerError::invalidState(const std::string& message) {
    return SortformerError(Kind::invalidState, "Invalid state: " + message, message);
}

SortformerError SortformerError::configurationError(const std::string& message) {
    return SortformerError(Kind::configurationError, "Configuration error: " + message, message);
}

SortformerError SortformerError::insufficientChunkLength(const std::string& message) {
    return SortformerError(Kind::insufficientChunkLength, "Insufficient chunk length: " + message, message);
}

SortformerError SortformerError::insufficientPredsLength(const std::string& message) {
    return SortformerError(Kind::insufficientPredsLength, "Insufficient preds length: " + message, message);
}

SortformerError SortformerError::notInitialized() {
    return SortformerError(Kind::notInitialized, "Sortformer diarizer not initialized. Call initialize() first.");
}

SortformerError SortformerError::invalidAudioData() {
    return SortformerError(Kind::invalidAudioData, "Invalid audio data provided.");
}

}  // namespace korvane
