#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace korvane {

// The languages Magpie speaks, in declaration order (the order of allMagpieLanguages()).
enum class MagpieLanguage { english, spanish, german, french, italian, vietnamese, mandarin, hindi };

// "en", "es", "de", "fr", "it", "vi", "zh", "hi".
std::string_view rawValue(MagpieLanguage language);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<MagpieLanguage> magpieLanguageFromRawValue(std::string_view rawValue);
std::span<const MagpieLanguage> allMagpieLanguages();

}  // namespace korvane

template <>
struct std::hash<korvane::MagpieLanguage> {
    std::size_t operator()(korvane::MagpieLanguage language) const noexcept { return std::hash<int>{}(static_cast<int>(language)); }
};
