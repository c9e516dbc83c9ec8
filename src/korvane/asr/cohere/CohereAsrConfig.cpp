#include "korvane/asr/cohere/CohereAsrConfig.h"

namespace korvane::CohereAsrConfig {

namespace {

struct LanguageInfo {
    Language language;
    std::string_view code;
    std::string_view englishName;
    int tokenId;
};

constexpr std::array<LanguageInfo, 14> languages{{
    {Language::english, "en", "English", 62},
    {Language::french, "fr", "French", 69},
    {Language::german, "de", "German", 76},
    {Language::spanish, "es", "Spanish", 169},
    {Language::italian, "it", "Italian", 97},
    {Language::portuguese, "pt", "Portuguese", 149},
    {Language::dutch, "nl", "Dutch", 60},
    {Language::polish, "pl", "Polish", 148},
    {Language::greek, "el", "Greek", 77},
    {Language::arabic, "ar", "Arabic", 28},
    {Language::japanese, "ja", "Japanese", 98},
    {Language::chinese, "zh", "Chinese", 50},
    {Language::vietnamese, "vi", "Vietnamese", 194},
    {Language::korean, "ko", "Korean", 110},
}};

const LanguageInfo& info(Language language) {
    return languages[static_cast<std::size_t>(language)];
}

constexpr std::array<Language, 14> ordered = [] {
    std::array<Language, 14> all{};
    for (std::size_t i = 0; i < languages.size(); ++i) all[i] = languages[i].language;
    return all;
}();

}  // namespace

std::string_view rawValue(Language language) {
    return info(language).code;
}

std::optional<Language> languageFromRawValue(std::string_view rawValue) {
    for (const auto& entry : languages) {
        if (entry.code == rawValue) return entry.language;
    }
    return std::nullopt;
}

std::span<const Language> allLanguages() {
    return ordered;
}

std::string_view englishName(Language language) {
    return info(language).englishName;
}

int tokenId(Language language) {
    return info(language).tokenId;
}

std::array<int, promptLength> promptSequence(Language language) {
    using namespace SpecialTokens;
    const int token = tokenId(language);
    return {wordBoundary, startOfContext, startToken, emoUndefined, token, token, pnc, noitn, notimestamp, nodiarize};
}

}  // namespace korvane::CohereAsrConfig
