#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// The downloadable PocketTTS language packs, in catalogue order. French exists only as the
// 24-layer pack.
enum class PocketTtsLanguage {
    english,
    french24L,
    german,
    german24L,
    italian,
    italian24L,
    portuguese,
    portuguese24L,
    spanish,
    spanish24L,
};

// "english", "french_24l", ...
std::string_view rawValue(PocketTtsLanguage language);
// Exact, case-sensitive match against the ten raw values.
std::optional<PocketTtsLanguage> pocketTtsLanguageFromRawValue(std::string_view rawValue);
// "v2/" + the raw value: the pack's folder inside the model repository.
std::string repoSubdirectory(PocketTtsLanguage language);
// 6 or 24: the number of attention caches the step models carry.
int transformerLayers(PocketTtsLanguage language);
std::span<const PocketTtsLanguage> allPocketTtsLanguages();

}  // namespace korvane

// A language hashes as its raw value.
namespace std {
template <>
struct hash<korvane::PocketTtsLanguage> {
    size_t operator()(korvane::PocketTtsLanguage language) const noexcept { return hash<string_view>{}(korvane::rawValue(language)); }
};
}  // namespace std
