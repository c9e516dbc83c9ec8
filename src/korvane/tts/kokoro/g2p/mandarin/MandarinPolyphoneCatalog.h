#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// The polyphonic characters the polyphone model can decide, with their candidate readings, and
// the numbering of all readings (label ids) its scores are indexed by. Readings are bopomofo with a
// trailing tone mark (none for the first tone, ˊ ˇ ˋ ˙ for the second, third, fourth and neutral).
// Characters and readings are held in NFC.
class MandarinPolyphoneCatalog {
public:
    class LoadError : public platform::Error {
    public:
        enum class Kind { malformed };
        static LoadError malformed(const std::string& message);
        Kind kind() const { return Kind::malformed; }
        const std::string& message() const { return message_; }

    private:
        explicit LoadError(std::string message);
        std::string message_;
    };

    // "POLYPHONIC_CHARS.txt": per line a character, a tab or space, and one reading; empty lines and
    // lines beginning with "#" are skipped. Throws LoadError at the first bad line, and for text that
    // is not UTF-8.
    explicit MandarinPolyphoneCatalog(std::string_view text);
    // Reads the file; a file over 16 MiB and bytes that are not UTF-8 fail as read errors
    // (MandarinAssetFile::readText). Throws the file system's errors and LoadError.
    static MandarinPolyphoneCatalog load(const std::filesystem::path& file);

    // Each character once, in the order of its first line.
    const std::vector<std::string>& chars() const { return chars_; }
    // Every distinct reading, in code-point order; the position is the label id.
    const std::vector<std::string>& labels() const { return labels_; }
    // A character's label ids in the order of its lines, each once.
    const std::unordered_map<std::string, std::vector<std::int64_t>>& candidatesByChar() const { return candidatesByChar_; }
    const std::unordered_map<std::string, std::int64_t>& charIndex() const { return charIndex_; }

    std::optional<std::vector<std::int64_t>> candidates(std::string_view character) const;
    std::optional<std::string> bopomofo(std::int64_t label) const;
    std::optional<std::string> bopomofoDigitForm(std::int64_t label) const;

    // The reading with its trailing tone mark written as a digit 2 to 5, or with 1 appended when it
    // has none; the empty text stays empty.
    static std::string toneDigitForm(std::string_view reading);

private:
    std::vector<std::string> chars_;
    std::vector<std::string> labels_;
    std::unordered_map<std::string, std::vector<std::int64_t>> candidatesByChar_;
    std::unordered_map<std::string, std::int64_t> charIndex_;
};

}  // namespace korvane
