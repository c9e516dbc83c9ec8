#pragma once

#include <filesystem>

#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieLanguageTokenizer.h"

namespace korvane {

// French and Hindi: one id per user-perceived character, read from the language's token map.
class MagpieCharTokenizer final : public MagpieLanguageTokenizer {
public:
    // Reads "<tokenizer name>_token2id.json" from the folder (MagpiePhonemeTokenizer::loadTokenMap).
    MagpieCharTokenizer(MagpieLanguage language, const std::filesystem::path& tokenizerDir);

    MagpieLanguage language() const override { return language_; }
    const MagpieTokenMap& token2id() const { return token2id_; }

    // Each character (grapheme cluster) as a whole; characters without an id are skipped. No case
    // folding and no word splitting.
    std::vector<std::int32_t> encode(std::string_view text) const override;
    // No leading space id; an unknown token names the language code ("fr", "hi").
    std::vector<std::int32_t> encodeIpaTokens(const std::vector<std::string>& tokens) const override;

private:
    MagpieLanguage language_;
    MagpieTokenMap token2id_;
};

}  // namespace korvane
