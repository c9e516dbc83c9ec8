#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// A byte-pair-encoding tokenizer read from a "tokenizer.json" (the common layout: "model" with
// "type" "BPE", "vocab" and "merges" given as "left right" strings; optional top-level
// "added_tokens"; every other section is ignored). Immutable once made; encode is safe from any
// thread.
//
// Texts are compared as the package compares text: canonically equivalent strings are the same
// token or merge part.
class BpeTokenizer {
public:
    class Error : public platform::Error {
    public:
        enum class Kind { fileNotFound, invalidJSON, missingField, unsupportedTokenizerType };

        static Error fileNotFound(const std::filesystem::path& file) {
            return {Kind::fileNotFound, "tokenizer.json not found at " + file.string(), file.string()};
        }
        static Error invalidJSON(std::string detail) { return {Kind::invalidJSON, "Invalid JSON: " + detail, detail}; }
        static Error missingField(std::string field) { return {Kind::missingField, "Missing required field: " + field, field}; }
        static Error unsupportedTokenizerType(std::string type) {
            return {Kind::unsupportedTokenizerType, "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported.", type};
        }

        Kind kind() const { return kind_; }
        // The file's path, the JSON detail, the field or the type.
        const std::string& detail() const { return detail_; }

    private:
        Error(Kind kind, std::string description, std::string detail)
            : platform::Error(std::move(description)), kind_(kind), detail_(std::move(detail)) {}
        Kind kind_;
        std::string detail_;
    };

    using Merge = std::pair<std::string, std::string>;

    // Reads folder/"tokenizer.json". Throws Error, file-system errors, or DecodingError for text
    // that is not JSON.
    static BpeTokenizer load(const std::filesystem::path& directory);
    // The same from the file's contents.
    static BpeTokenizer parse(std::string_view json);

    // Lowercases the text, applies NFKC, marks the start and every space with "▁" (U+2581),
    // splits it into characters and applies merges by rank until none applies; each symbol
    // becomes its id (added tokens first, then the vocabulary, then "<unk>", else 0). Never
    // empty. `addSpecialTokens` has no effect: no special token is ever added.
    std::vector<int> encode(std::string_view text, bool addSpecialTokens = false) const;

    // As read from the file.
    const std::unordered_map<std::string, int>& vocab() const { return vocab_; }
    const std::vector<Merge>& merges() const { return merges_; }  // rank = first position of a pair
    const std::unordered_map<std::string, int>& addedTokens() const { return addedTokens_; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct MergeStep {
        int rank;
        int merged;  // the symbol the pair becomes
    };

    BpeTokenizer() = default;
    void buildIndex(const std::vector<std::pair<std::string, int>>& canonicalVocab,
                    const std::vector<std::pair<std::string, int>>& canonicalAdded);
    int intern(const std::string& canonical);
    // The symbol of a character; -1 for one that no merge, token or added token knows.
    int symbolOf(std::string_view character) const;
    static std::uint64_t pairKey(int left, int right) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(left)) << 32) | static_cast<std::uint32_t>(right);
    }

    std::unordered_map<std::string, int> vocab_;
    std::vector<Merge> merges_;
    std::unordered_map<std::string, int> addedTokens_;

    // Every text that can be a symbol, by its canonical form, numbered; merges by symbol pair.
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> symbols_;
    std::vector<int> tokenIds_;  // per symbol
    std::unordered_map<std::uint64_t, MergeStep> mergeSteps_;
    int asciiSymbols_[128] = {};
    int wordStartSymbol_ = -1;
    int unknownId_ = 0;
};

}  // namespace korvane
