#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinNormalizer.h"

namespace korvane {

// The user's pronunciations for words the dictionaries get wrong: each word maps to the syllables
// or raw bopomofo to speak for it. Words are held in NFC. Failures are
// KokoroAneError::inputProcessingFailed. Copies share the entries.
class MandarinCustomLexicon {
public:
    struct Token {
        enum class Kind { syllable, bopomofo };
        Kind kind = Kind::syllable;
        // A syllable that takes part in erhua, tone sandhi and encoding.
        MandarinPinyinNormalizer::Syllable syllable;
        // Phoneme text written to the output as it stands.
        std::string bopomofo;

        static Token ofSyllable(MandarinPinyinNormalizer::Syllable syllable);
        static Token ofBopomofo(std::string text);
        bool operator==(const Token&) const = default;
    };
    using Entries = std::unordered_map<std::string, std::vector<Token>>;
    using TokenTexts = std::unordered_map<std::string, std::vector<std::string>>;

    struct Match {
        std::int64_t length = 0;  // in characters
        std::vector<Token> tokens;
    };

    // The empty lexicon.
    MandarinCustomLexicon();
    explicit MandarinCustomLexicon(const Entries& entries);
    // Parses every token: "@" and bopomofo, or pinyin with a tone digit ("zi4") that the bopomofo
    // encoder can write. The first bad entry or token throws.
    explicit MandarinCustomLexicon(const TokenTexts& entries);

    static const MandarinCustomLexicon& empty();

    // One entry per line: the word, then its tokens, separated by white space. Blank lines and
    // lines starting with "#" are skipped; a carriage return before a line feed is part of the line
    // ending. Errors of lines (no tokens, a word twice) come first, in line order, then token errors.
    static MandarinCustomLexicon parse(std::string_view text);
    // Reads the file; a read error passes through, bytes that are not UTF-8 fail.
    static MandarinCustomLexicon load(const std::filesystem::path& file);

    // Both lexicons' entries; the argument's tokens win for a word both hold.
    MandarinCustomLexicon merged(const MandarinCustomLexicon& other) const;

    // The longest word that the characters from `start` spell, with its tokens.
    std::optional<Match> longestMatch(const std::vector<std::string>& chars, std::int64_t start) const;

    const Entries& entries() const { return data_->entries; }
    // Characters in the longest word; 0 for the empty lexicon.
    std::int64_t maxKeyCharCount() const { return data_->maxKeyCharCount; }
    std::size_t count() const { return data_->entries.size(); }
    bool isEmpty() const { return data_->entries.empty(); }

    bool operator==(const MandarinCustomLexicon& other) const;

private:
    struct Data {
        Entries entries;
        std::int64_t maxKeyCharCount = 0;
    };
    using OrderedTexts = std::vector<std::pair<std::string, std::vector<std::string>>>;

    struct Keyed {};
    // Entries whose words are keys already.
    MandarinCustomLexicon(Keyed, Entries entries);
    static Entries parsedEntries(const OrderedTexts& entries);

    std::shared_ptr<const Data> data_;
};

}  // namespace korvane
