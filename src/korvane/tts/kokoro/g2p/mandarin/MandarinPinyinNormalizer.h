#pragma once

#include <optional>
#include <string>
#include <string_view>

// One written pinyin syllable to the unit the Mandarin front end works in.
namespace korvane::MandarinPinyinNormalizer {

struct Syllable {
    // The syllable without its tone, "v" for ü.
    std::string base;
    // 1 to 4, 5 for the neutral tone.
    int tone = 5;
    // Carries the rhotic suffix; only the erhua merge sets it.
    bool erhua = false;

    bool operator==(const Syllable&) const = default;
};

// Tone-marked pinyin ("zhōng"): every marked letter becomes its plain letter, the last mark that
// carries a tone decides the tone, unmarked text is neutral. Nothing else changes: no
// lower-casing, digits stay. Marks compare under canonical equivalence, so a vowel followed by a
// combining mark counts as the precomposed letter.
Syllable normalize(std::string_view text);

// The tone-digit form ("zhong1", "LÜ4"): letters a to z or ü, in any case, then a digit 1 to 5.
// Nothing for any other text.
std::optional<Syllable> parseDigitForm(std::string_view text);

}  // namespace korvane::MandarinPinyinNormalizer
