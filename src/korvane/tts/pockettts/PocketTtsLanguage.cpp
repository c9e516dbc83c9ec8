#include "korvane/tts/pockettts/PocketTtsLanguage.h"

#include <array>

namespace korvane {

namespace {

struct Entry {
    PocketTtsLanguage language;
    std::string_view rawValue;
    int layers;
};

constexpr std::array<Entry, 10> table{{
    {PocketTtsLanguage::english, "english", 6},
    {PocketTtsLanguage::french24L, "french_24l", 24},
    {PocketTtsLanguage::german, "german", 6},
    {PocketTtsLanguage::german24L, "german_24l", 24},
    {PocketTtsLanguage::italian, "italian", 6},
    {PocketTtsLanguage::italian24L, "italian_24l", 24},
    {PocketTtsLanguage::portuguese, "portuguese", 6},
    {PocketTtsLanguage::portuguese24L, "portuguese_24l", 24},
    {PocketTtsLanguage::spanish, "spanish", 6},
    {PocketTtsLanguage::spanish24L, "spanish_24l", 24},
}};

constexpr std::array<PocketTtsLanguage, 10> cases = [] {
    std::array<PocketTtsLanguage, 10> out{};
    for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].language;
    return out;
}();

const Entry& entry(PocketTtsLanguage language) {
    return table[static_cast<std::size_t>(language)];
}

}  // namespace

std::string_view rawValue(PocketTtsLanguage language) {
    return entry(language).rawValue;
}

std::optional<PocketTtsLanguage> pocketTtsLanguageFromRawValue(std::string_view rawValue) {
    for (const auto& e : table)
        if (e.rawValue == rawValue) return e.language;
    return std::nullopt;
}

std::string repoSubdirectory(PocketTtsLanguage language) {
    return "v2/" + std::string(rawValue(language));
}

int transformerLayers(PocketTtsLanguage language) {
    return entry(language).layers;
}

std::span<const PocketTtsLanguage> allPocketTtsLanguages() {
    return cases;
}

}  // namespace korvane
