#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/tts/pockettts/assets/PocketTtsConstantsBundle.h"
#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "platform/sys/Error.h"

// Reads a language pack's constants_bin folder: the constants bundle and the built-in voices.
// Every check is strict; a defect is a LoadError naming the file and what is wrong. Errors of the
// file system pass through unchanged.
namespace korvane::PocketTtsConstantsLoader {

// Has no text of its own: the description names the type and the case's position.
class LoadError : public platform::Error {
public:
    enum class Kind { fileNotFound, invalidSize, malformed, tokenizerLoadFailed };

    static LoadError fileNotFound(std::string name) { return {Kind::fileNotFound, std::move(name)}; }
    static LoadError invalidSize(std::string message, std::int64_t expected, std::int64_t actual) {
        return {Kind::invalidSize, std::move(message), expected, actual};
    }
    static LoadError malformed(std::string message) { return {Kind::malformed, std::move(message)}; }
    // Carries the tokenizer error's description.
    static LoadError tokenizerLoadFailed(std::string description) { return {Kind::tokenizerLoadFailed, std::move(description)}; }

    Kind kind() const { return kind_; }
    // The name or message the case carries.
    const std::string& message() const { return message_; }
    // The numbers of invalidSize; 0 for the other cases.
    std::int64_t expected() const { return expected_; }
    std::int64_t actual() const { return actual_; }

    bool operator==(const LoadError& other) const {
        return kind_ == other.kind_ && message_ == other.message_ && expected_ == other.expected_ && actual_ == other.actual_;
    }

private:
    LoadError(Kind kind, std::string message, std::int64_t expected = 0, std::int64_t actual = 0);
    Kind kind_;
    std::string message_;
    std::int64_t expected_;
    std::int64_t actual_;
};

// Files are read whole; a larger one is refused before it is read.
inline constexpr std::int64_t maximumFileSize = std::int64_t{1} << 30;

// The bundle of the pack folder's constants_bin.
PocketTtsConstantsBundle load(const std::filesystem::path& packFolder);

// The 1024 values of bos_before_voice.bin in the constants_bin folder; nothing when the file is
// absent.
std::optional<std::vector<float>> loadBosBeforeVoiceIfPresent(const std::filesystem::path& constantsFolder);

// The built-in voice <name>.safetensors of the pack, by its cleaned name.
PocketTtsVoiceData loadVoice(std::string_view voiceName, const std::filesystem::path& packFolder);

// The characters of the name that are letters, numbers or "_", in order: the only names that
// become file names.
std::string cleanedVoiceName(std::string_view voiceName);

}  // namespace korvane::PocketTtsConstantsLoader
