#include "korvane/tts/magpie/MagpieLanguage.h"

#include <array>

namespace korvane {

namespace {

constexpr std::array<MagpieLanguage, 8> cases = {
    MagpieLanguage::english, MagpieLanguage::spanish,    MagpieLanguage::german,   MagpieLanguage::french,
    MagpieLanguage::italian, MagpieLanguage::vietnamese, MagpieLanguage::mandarin, MagpieLanguage::hindi,
};
constexpr std::array<std::string_view, 8> rawValues = {"en", "es", "de", "fr", "it", "vi", "zh", "hi"};

}  // namespace

std::string_view rawValue(MagpieLanguage language) {
    return rawValues[static_cast<std::size_t>(language)];
}

std::optional<MagpieLanguage> magpieLanguageFromRawValue(std::string_view rawValue) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (rawValues[i] == rawValue) return cases[i];
    }
    return std::nullopt;
}

std::span<const MagpieLanguage> allMagpieLanguages() {
    return cases;
}

}  // namespace korvane
