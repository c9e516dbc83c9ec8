#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/sys/Error.h"

namespace korvane {

// The error of every Kokoro component; each text begins with "KokoroAne ".
class KokoroAneError : public platform::Error {
public:
    enum class Kind {
        modelNotLoaded,
        downloadFailed,
        vocabMissing,
        vocabParseFailed,
        voicePackMissing,
        invalidVoicePack,
        phonemeSequenceTooLong,
        inputProcessingFailed,
        acousticFramesExceedCap,
        predictionFailed,
        unexpectedOutputShape,
        audioConversionFailed,
    };

    static KokoroAneError modelNotLoaded(const std::string& name);
    static KokoroAneError downloadFailed(const std::string& detail);
    static KokoroAneError vocabMissing(const std::filesystem::path& file);
    static KokoroAneError vocabParseFailed(const std::filesystem::path& file, const std::string& reason);
    static KokoroAneError voicePackMissing(const std::filesystem::path& file);
    static KokoroAneError invalidVoicePack(const std::string& detail);
    static KokoroAneError phonemeSequenceTooLong(std::int64_t length);
    static KokoroAneError inputProcessingFailed(const std::string& detail);
    static KokoroAneError acousticFramesExceedCap(std::int64_t have, std::int64_t cap);
    // The stage's raw value and the error it raised.
    static KokoroAneError predictionFailed(const std::string& stage, std::exception_ptr underlying);
    static KokoroAneError unexpectedOutputShape(const std::string& stage, const std::string& expected, const std::string& got);
    static KokoroAneError audioConversionFailed(const std::string& detail);

    Kind kind() const { return kind_; }
    // The case's text payload: the model name, the detail, the parse reason or the stage; empty
    // for the cases without one.
    const std::string& detail() const { return detail_; }
    // The file of vocabMissing, vocabParseFailed and voicePackMissing.
    const std::filesystem::path& file() const { return file_; }
    // The length of phonemeSequenceTooLong; the frames (have) of acousticFramesExceedCap.
    std::int64_t count() const { return count_; }
    // The cap of acousticFramesExceedCap.
    std::int64_t cap() const { return cap_; }
    // The error underneath predictionFailed.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    KokoroAneError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}

    Kind kind_;
    std::string detail_;
    std::filesystem::path file_;
    std::int64_t count_ = 0;
    std::int64_t cap_ = 0;
    std::exception_ptr underlying_;
};

}  // namespace korvane
