#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieLanguageTokenizer.h"

namespace korvane {

// Mandarin through dictionaries only: greedy longest phrase match, then single characters, each
// pinyin syllable expanded to phonemes followed by its tone token; Latin letters and punctuation
// map straight to tokens. Nothing is normalised first: digits are not read out and traditional
// characters are not converted.
class MagpieMandarinTokenizer final : public MagpieLanguageTokenizer {
public:
    using StringListMap = std::unordered_map<std::string, std::vector<std::string>>;
    using StringMap = std::unordered_map<std::string, std::string>;

    // The phrase and character dictionaries are optional (empty when absent or unreadable); the
    // pinyin, tone and letter dictionaries and the token map are required
    // (MagpieError::tokenizerDataMissing).
    explicit MagpieMandarinTokenizer(const std::filesystem::path& tokenizerDir);

    MagpieLanguage language() const override { return MagpieLanguage::mandarin; }
    const StringListMap& phraseDict() const { return phraseDict_; }
    const StringListMap& charDict() const { return charDict_; }
    const StringListMap& pinyinDict() const { return pinyinDict_; }
    const StringMap& toneDict() const { return toneDict_; }
    const StringMap& asciiLetterDict() const { return asciiLetterDict_; }
    const MagpieTokenMap& token2id() const { return token2id_; }
    // Characters of the longest phrase key; at least 1.
    std::size_t maxPhraseLength() const { return phraseLengths_.empty() ? 1 : phraseLengths_.front(); }

    std::vector<std::int32_t> encode(std::string_view text) const override;
    // No leading space id; an unknown token names "mandarin".
    std::vector<std::int32_t> encodeIpaTokens(const std::vector<std::string>& tokens) const override;

private:
    void appendPinyin(const std::vector<std::string>& syllables, std::vector<std::int32_t>& ids) const;
    void appendToken(const std::string& canonicalToken, std::vector<std::int32_t>& ids) const;

    StringListMap phraseDict_;
    StringListMap charDict_;
    StringListMap pinyinDict_;
    StringMap toneDict_;
    StringMap asciiLetterDict_;
    MagpieTokenMap token2id_;
    // The distinct character counts of phrase keys of two or more characters, longest first:
    // only these lengths are tried at each position.
    std::vector<std::size_t> phraseLengths_;
};

}  // namespace korvane
