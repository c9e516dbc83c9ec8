#include "korvane/tts/kokoro/KokoroAneError.h"

#include "korvane/tts/kokoro/KokoroAneConstants.h"

namespace korvane {

namespace {
const std::string prefix = "KokoroAne ";
}  // namespace

KokoroAneError KokoroAneError::modelNotLoaded(const std::string& name) {
    KokoroAneError error(Kind::modelNotLoaded, prefix + "model '" + name + "' not loaded. Call initialize() first.");
    error.detail_ = name;
    return error;
}

KokoroAneError KokoroAneError::downloadFailed(const std::string& detail) {
    KokoroAneError error(Kind::downloadFailed, prefix + "download failed: " + detail);
    error.detail_ = detail;
    return error;
}

KokoroAneError KokoroAneError::vocabMissing(const std::filesystem::path& file) {
    KokoroAneError error(Kind::vocabMissing, prefix + "vocab.json not found at " + file.string() + ".");
    error.file_ = file;
    return error;
}

KokoroAneError KokoroAneError::vocabParseFailed(const std::filesystem::path& file, const std::string& reason) {
    KokoroAneError error(Kind::vocabParseFailed, prefix + "vocab.json at " + file.string() + " is malformed: " + reason);
    error.file_ = file;
    error.detail_ = reason;
    return error;
}

KokoroAneError KokoroAneError::voicePackMissing(const std::filesystem::path& file) {
    KokoroAneError error(Kind::voicePackMissing, prefix + "voice pack not found at " + file.string() + ".");
    error.file_ = file;
    return error;
}

KokoroAneError KokoroAneError::invalidVoicePack(const std::string& detail) {
    KokoroAneError error(Kind::invalidVoicePack, prefix + "voice pack is invalid: " + detail);
    error.detail_ = detail;
    return error;
}

KokoroAneError KokoroAneError::phonemeSequenceTooLong(std::int64_t length) {
    KokoroAneError error(Kind::phonemeSequenceTooLong, prefix + "phoneme sequence has " + std::to_string(length) + " characters (max " +
                                                           std::to_string(KokoroAneConstants::maxPhonemeLength) + ").");
    error.count_ = length;
    return error;
}

KokoroAneError KokoroAneError::inputProcessingFailed(const std::string& detail) {
    KokoroAneError error(Kind::inputProcessingFailed, prefix + "input processing failed: " + detail);
    error.detail_ = detail;
    return error;
}

KokoroAneError KokoroAneError::acousticFramesExceedCap(std::int64_t have, std::int64_t cap) {
    KokoroAneError error(Kind::acousticFramesExceedCap, prefix + "PostAlbert produced T_a=" + std::to_string(have) +
                                                            " frames > MAX_FRAMES=" + std::to_string(cap) + ". Chunk the input.");
    error.count_ = have;
    error.cap_ = cap;
    return error;
}

KokoroAneError KokoroAneError::predictionFailed(const std::string& stage, std::exception_ptr underlying) {
    KokoroAneError error(Kind::predictionFailed, prefix + "stage '" + stage + "' failed: " + platform::describe(underlying));
    error.detail_ = stage;
    error.underlying_ = std::move(underlying);
    return error;
}

KokoroAneError KokoroAneError::unexpectedOutputShape(const std::string& stage, const std::string& expected, const std::string& got) {
    KokoroAneError error(Kind::unexpectedOutputShape,
                         prefix + "stage '" + stage + "' returned unexpected shape (expected " + expected + ", got " + got + ").");
    error.detail_ = stage;
    return error;
}

KokoroAneError KokoroAneError::audioConversionFailed(const std::string& detail) {
    KokoroAneError error(Kind::audioConversionFailed, prefix + "audio conversion failed: " + detail);
    error.detail_ = detail;
    return error;
}

}  // namespace korvane
