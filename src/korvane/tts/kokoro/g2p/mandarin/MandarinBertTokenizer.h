#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/Error.h"

namespace korvane {

// Character-level encoding over a BERT vocabulary ("vocab.txt": one token per line, its id the
// line number from 0), as the polyphone model reads a sentence. Copies share the vocabulary.
class MandarinBertTokenizer {
public:
    using Vocabulary = std::unordered_map<std::string, std::int32_t>;

    static constexpr std::int64_t defaultMaxLength = 512;

    class LoadError : public platform::Error {
    public:
        enum class Kind { missingSpecialToken, emptyVocab };
        static LoadError missingSpecialToken(const std::string& token);
        static LoadError emptyVocab(const std::filesystem::path& file);
        Kind kind() const { return kind_; }
        // The token of missingSpecialToken.
        const std::string& token() const { return token_; }

    private:
        LoadError(Kind kind, std::string token, std::string description);
        Kind kind_;
        std::string token_;
    };

    struct Encoded {
        // Each exactly maxLength long: [CLS], one id per kept character, [SEP], then padding.
        std::vector<std::int32_t> inputIds;
        std::vector<std::int32_t> attentionMask;
        std::vector<std::int32_t> tokenTypeIds;
        // The position in inputIds of each kept character's token.
        std::vector<std::int64_t> tokenPositionForChar;
        bool operator==(const Encoded&) const = default;
    };

    // Throws LoadError::missingSpecialToken for the first of "[CLS]", "[SEP]", "[PAD]", "[UNK]"
    // the vocabulary lacks.
    explicit MandarinBertTokenizer(Vocabulary vocab);

    // Reads the file (at most 16 MiB of UTF-8; read errors pass through) and parses it.
    static MandarinBertTokenizer load(const std::filesystem::path& vocabFile);
    // Lines end at line feeds, a carriage return before one is dropped; an empty last line is no
    // entry, and of lines holding the same text the last one's number wins.
    static MandarinBertTokenizer parse(std::string_view text);

    // Keeps the first maxLength - 2 characters (maxLength at least 2); a character missing from
    // the vocabulary is "[UNK]".
    Encoded encode(const std::vector<std::string>& chars, std::int64_t maxLength = defaultMaxLength) const;

    const Vocabulary& vocab() const { return *vocab_; }
    std::int32_t clsId() const { return clsId_; }
    std::int32_t sepId() const { return sepId_; }
    std::int32_t padId() const { return padId_; }
    std::int32_t unkId() const { return unkId_; }

private:
    std::shared_ptr<const Vocabulary> vocab_;
    std::int32_t clsId_ = 0;
    std::int32_t sepId_ = 0;
    std::int32_t padId_ = 0;
    std::int32_t unkId_ = 0;
};

}  // namespace korvane
