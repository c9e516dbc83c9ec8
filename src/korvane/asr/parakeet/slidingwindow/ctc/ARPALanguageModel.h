#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/sys/Error.h"

namespace korvane {

class ARPAError : public platform::Error {
public:
    enum class Kind { cannotOpen };

    static ARPAError cannotOpen(const std::filesystem::path& path) {
        return ARPAError(Kind::cannotOpen, "Cannot open ARPA file: " + path.string(), path);
    }

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }

private:
    ARPAError(Kind kind, std::string description, std::filesystem::path path)
        : Error(std::move(description)), kind_(kind), path_(std::move(path)) {}
    Kind kind_;
    std::filesystem::path path_;
};

// A word-level unigram and bigram model read from an ARPA back-off file, every value converted
// from base-10 to natural logarithms at load time. Higher orders are ignored. A plain value,
// read-only once loaded.
struct ARPALanguageModel {
    struct Entry {
        float logProb = 0;
        float backoff = 0;
        bool operator==(const Entry&) const = default;
    };

    struct WordHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view word) const { return std::hash<std::string_view>{}(word); }
    };
    // Looked up by string_view, so scoring copies nothing.
    template <typename Value>
    using WordMap = std::unordered_map<std::string, Value, WordHash, std::equal_to<>>;

    static constexpr float log10ToNat = 2.3025851f;
    static constexpr float unkLogProb = -23.026f;
    // Longer lines are skipped whole; the reader never holds more than this of one line.
    static constexpr std::size_t maximumLineBytes = std::size_t{1} << 20;
    static constexpr std::size_t chunkSize = 65536;

    WordMap<Entry> unigrams;
    WordMap<WordMap<Entry>> bigrams;  // first word, then second word

    // Reads the "\1-grams:" and "\2-grams:" sections up to "\end\" or the end of the file. Lines
    // whose first field is not a number, lines that are not UTF-8 and lines over the length bound
    // are logged as malformed and skipped. Throws ARPAError when the file cannot be opened and
    // SystemError when reading it fails part way.
    static ARPALanguageModel load(const std::filesystem::path& path);

    // The bigram when listed, else the previous word's back-off (0 when unlisted or absent) plus
    // the word's unigram (unkLogProb when unlisted).
    float score(std::string_view word, std::optional<std::string_view> prev = std::nullopt) const;
};

}  // namespace korvane
