#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"

#include <algorithm>

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieIpaOverride.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieCharTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieMandarinTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"

namespace korvane {

namespace {

std::shared_ptr<const MagpieLanguageTokenizer> makeTokenizer(MagpieLanguage language, const std::filesystem::path& tokenizerDir) {
    switch (language) {
        case MagpieLanguage::french:
        case MagpieLanguage::hindi:
            return std::make_shared<const MagpieCharTokenizer>(language, tokenizerDir);
        case MagpieLanguage::mandarin:
            return std::make_shared<const MagpieMandarinTokenizer>(tokenizerDir);
        case MagpieLanguage::english:
        case MagpieLanguage::spanish:
        case MagpieLanguage::german:
        case MagpieLanguage::italian:
        case MagpieLanguage::vietnamese:
            break;
    }
    return std::make_shared<const MagpiePhonemeTokenizer>(language, tokenizerDir);
}

}  // namespace

MagpieTokenizer::MagpieTokenizer(std::filesystem::path tokenizerDir, std::int32_t eosId)
    : tokenizerDir_(std::move(tokenizerDir)), eosId_(eosId) {}

std::shared_ptr<const MagpieLanguageTokenizer> MagpieTokenizer::tokenizer(MagpieLanguage language) {
    std::lock_guard lock(mutex_);
    auto& cached = cache_[language];
    if (!cached) {
        try {
            cached = makeTokenizer(language, tokenizerDir_);
        } catch (...) {
            cache_.erase(language);
            throw;
        }
    }
    return cached;
}

MagpieTokenizedText MagpieTokenizer::tokenize(std::string_view text, MagpieLanguage language, const MagpieSynthesisOptions& options) {
    // Tokenizers never change once made, so encoding needs no lock.
    const auto languageTokenizer = tokenizer(language);
    if (!options.allowIpaOverride) return padded(languageTokenizer->encode(text));
    std::vector<std::int32_t> ids;
    for (const auto& segment : MagpieIpaOverride::segment(text)) {
        const auto part = segment.kind == MagpieIpaOverride::Segment::Kind::text ? languageTokenizer->encode(segment.content)
                                                                                 : languageTokenizer->encodeIpaTokens(segment.tokens);
        ids.insert(ids.end(), part.begin(), part.end());
    }
    return padded(std::move(ids));
}

MagpieTokenizedText MagpieTokenizer::pad(const MagpiePhonemeTokens& phonemes) const {
    return padded(phonemes.tokenIds);
}

MagpieTokenizedText MagpieTokenizer::padded(std::vector<std::int32_t> ids) const {
    if (ids.empty() || ids.back() != eosId_) ids.push_back(eosId_);
    const auto length = static_cast<std::int64_t>(ids.size());
    if (length > MagpieConstants::maxTextLength) throw MagpieError::textTooLong(length, MagpieConstants::maxTextLength);
    MagpieTokenizedText result;
    result.paddedIds.assign(MagpieConstants::maxTextLength, 0);
    result.mask.assign(MagpieConstants::maxTextLength, 0.0f);
    std::copy(ids.begin(), ids.end(), result.paddedIds.begin());
    std::fill_n(result.mask.begin(), ids.size(), 1.0f);
    result.realLength = static_cast<int>(length);
    return result;
}

}  // namespace korvane
