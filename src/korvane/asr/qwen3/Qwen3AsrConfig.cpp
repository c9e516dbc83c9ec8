#include "korvane/asr/qwen3/Qwen3AsrConfig.h"

#include <string>
#include <vector>

#include "platform/text/Unicode.h"

namespace korvane::Qwen3AsrConfig {

namespace {

struct LanguageEntry {
    Language language;
    std::string_view code;
    std::string_view name;
    std::vector<std::int32_t> languageIds;  // between the shared instruction head and tail
};

const std::vector<LanguageEntry>& entries() {
    static const std::vector<LanguageEntry> table{
        {Language::chinese, "zh", "Chinese", {8449}},
        {Language::english, "en", "English", {6364}},
        {Language::cantonese, "yue", "Cantonese", {56782, 26730}},
        {Language::arabic, "ar", "Arabic", {17900}},
        {Language::german, "de", "German", {6581}},
        {Language::french, "fr", "French", {8620}},
        {Language::spanish, "es", "Spanish", {14610}},
        {Language::portuguese, "pt", "Portuguese", {42322}},
        {Language::indonesian, "id", "Indonesian", {66986}},
        {Language::italian, "it", "Italian", {15333}},
        {Language::korean, "ko", "Korean", {15791}},
        {Language::russian, "ru", "Russian", {10479}},
        {Language::thai, "th", "Thai", {40764}},
        {Language::vietnamese, "vi", "Vietnamese", {48416}},
        {Language::japanese, "ja", "Japanese", {11411}},
        {Language::turkish, "tr", "Turkish", {38703}},
        {Language::hindi, "hi", "Hindi", {43083}},
        {Language::malay, "ms", "Malay", {80985}},
        {Language::dutch, "nl", "Dutch", {19227}},
        {Language::swedish, "sv", "Swedish", {54259}},
        {Language::danish, "da", "Danish", {39093}},
        {Language::finnish, "fi", "Finnish", {56391}},
        {Language::polish, "pl", "Polish", {34827}},
        {Language::czech, "cs", "Czech", {51728}},
        {Language::filipino, "fil", "Filipino", {66847}},
        {Language::persian, "fa", "Persian", {59181}},
        {Language::greek, "el", "Greek", {18173}},
        {Language::hungarian, "hu", "Hungarian", {57751}},
        {Language::macedonian, "mk", "Macedonian", {17067, 103881}},
        {Language::romanian, "ro", "Romanian", {56949}},
    };
    return table;
}

const LanguageEntry& entry(Language language) {
    return entries()[static_cast<std::size_t>(language)];
}

}  // namespace

std::span<const Language> allLanguages() {
    static const std::vector<Language> all = [] {
        std::vector<Language> languages;
        for (const auto& e : entries()) languages.push_back(e.language);
        return languages;
    }();
    return all;
}

std::string_view rawValue(Language language) {
    return entry(language).code;
}

std::string_view englishName(Language language) {
    return entry(language).name;
}

std::optional<Language> languageFromRawValue(std::string_view code) {
    for (const auto& e : entries()) {
        if (e.code == code) return e.language;
    }
    return std::nullopt;
}

std::optional<Language> languageFrom(std::string_view text) {
    const std::string lower = platform::text::lowercased(text);
    if (auto language = languageFromRawValue(lower)) return language;
    for (const auto& e : entries()) {
        if (platform::text::lowercased(e.name) == lower) return e.language;
    }
    return std::nullopt;
}

std::span<const std::int32_t> taskTokens(Language language) {
    static const std::vector<std::vector<std::int32_t>> sequences = [] {
        std::vector<std::vector<std::int32_t>> all;
        for (const auto& e : entries()) {
            std::vector<std::int32_t> ids{3246, 56541, 279, 7461, 311};
            ids.insert(ids.end(), e.languageIds.begin(), e.languageIds.end());
            ids.insert(ids.end(), {1467, 13});
            all.push_back(std::move(ids));
        }
        return all;
    }();
    return sequences[static_cast<std::size_t>(language)];
}

}  // namespace korvane::Qwen3AsrConfig
