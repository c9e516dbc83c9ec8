#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieLanguageTokenizer.h"

namespace korvane {

// English, Spanish, German, Italian and Vietnamese: each word of the text is looked up in a
// pronunciation dictionary and its phonemes mapped to ids; words the dictionary lacks, and German
// heteronyms, are spelled letter by letter. Punctuation and spaces are tokens of their own.
class MagpiePhonemeTokenizer final : public MagpieLanguageTokenizer {
public:
    // A maximal run of letters, or one other character (white space becomes " ").
    struct Piece {
        enum class Kind { word, separator };
        Kind kind;
        std::string text;
        bool operator==(const Piece&) const = default;
    };

    using PhonemeDict = std::unordered_map<std::string, std::vector<std::string>>;

    // Reads "<tokenizer name>_token2id.json" and "<tokenizer name>_phoneme_dict.json" (both
    // required) and, for German only, the optional "german_phoneme_heteronyms.json".
    MagpiePhonemeTokenizer(MagpieLanguage language, const std::filesystem::path& tokenizerDir);

    // A token-map file: MagpieError::tokenizerDataMissing(<file name without extension>,
    // <file name>) when it is absent; read errors and DecodingError pass through.
    static MagpieTokenMap loadTokenMap(const std::filesystem::path& file);

    // Letters are characters whose first scalar is Alphabetic; digits, apostrophes and hyphens
    // are separators.
    static std::vector<Piece> splitWords(std::string_view text);

    MagpieLanguage language() const override { return language_; }
    const PhonemeDict& phonemeDict() const { return phonemeDict_; }
    const std::unordered_set<std::string>& heteronyms() const { return heteronyms_; }
    const MagpieTokenMap& token2id() const { return token2id_; }

    // English and Spanish are looked up in upper case, the others as written.
    std::vector<std::int32_t> encode(std::string_view text) const override;
    // Starts with the space id when the map has " ".
    std::vector<std::int32_t> encodeIpaTokens(const std::vector<std::string>& tokens) const override;

private:
    void spell(std::string_view word, std::vector<std::int32_t>& ids) const;

    MagpieLanguage language_;
    PhonemeDict phonemeDict_;
    std::unordered_set<std::string> heteronyms_;
    MagpieTokenMap token2id_;
};

}  // namespace korvane
