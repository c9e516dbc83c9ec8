#include "korvane/tts/g2p/MultilingualG2PLanguage.h"

#include <array>

#include "platform/text/Unicode.h"

namespace korvane {

namespace {

struct LanguageRow {
    MultilingualG2PLanguage language;
    std::string_view code;
    // The first letter of its Kokoro voice names; "f" or "m" follows.
    char voiceLetter;
};

constexpr std::array<LanguageRow, 9> rows{{
    {MultilingualG2PLanguage::americanEnglish, "eng-us", 'a'},
    {MultilingualG2PLanguage::britishEnglish, "eng-uk", 'b'},
    {MultilingualG2PLanguage::spanish, "spa", 'e'},
    {MultilingualG2PLanguage::french, "fra", 'f'},
    {MultilingualG2PLanguage::hindi, "hin", 'h'},
    {MultilingualG2PLanguage::italian, "ita", 'i'},
    {MultilingualG2PLanguage::japanese, "jpn", 'j'},
    {MultilingualG2PLanguage::brazilianPortuguese, "por-bz", 'p'},
    {MultilingualG2PLanguage::mandarinChinese, "cmn", 'z'},
}};

constexpr auto allCases = [] {
    std::array<MultilingualG2PLanguage, rows.size()> cases{};
    for (std::size_t i = 0; i < rows.size(); ++i) cases[i] = rows[i].language;
    return cases;
}();

}  // namespace

std::string_view rawValue(MultilingualG2PLanguage language) {
    return rows[static_cast<std::size_t>(language)].code;
}

std::string_view charsiuCode(MultilingualG2PLanguage language) {
    return rawValue(language);
}

std::string prefix(MultilingualG2PLanguage language) {
    return "<" + std::string(charsiuCode(language)) + ">: ";
}

std::optional<MultilingualG2PLanguage> multilingualG2PLanguageFromRawValue(std::string_view rawValue) {
    for (const auto& row : rows)
        if (row.code == rawValue) return row.language;
    return std::nullopt;
}

std::optional<MultilingualG2PLanguage> multilingualG2PLanguageFromKokoroVoice(std::string_view voice) {
    const auto characters = platform::text::graphemeClusters(voice);
    if (characters.size() < 2) return std::nullopt;
    const std::string& first = characters[0];
    const std::string& second = characters[1];
    if (first.size() != 1 || (second != "f" && second != "m")) return std::nullopt;
    for (const auto& row : rows)
        if (row.voiceLetter == first[0]) return row.language;
    return std::nullopt;
}

std::span<const MultilingualG2PLanguage> allMultilingualG2PLanguages() {
    return allCases;
}

}  // namespace korvane
