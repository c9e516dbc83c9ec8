#pragma once

#include <string>
#include <string_view>

namespace velto {

// The character classes the text rules name, over Unicode code points, and
// trimming of UTF-8 text by them.
class CharacterClasses {
public:
    CharacterClasses() = delete;

    static bool isLetter(char32_t c);         // general category L
    static bool isDecimalDigit(char32_t c);   // general category Nd
    static bool isWordCharacter(char32_t c);  // a letter, a number or "_"
    // Space separators and the tab; line breaks are not included.
    static bool isSpaceOrTab(char32_t c);
    // Space separators, tab, line feed, vertical tab, form feed, carriage return, next line.
    static bool isWhitespaceOrNewline(char32_t c);

    using Predicate = bool (*)(char32_t);
    static std::string trimmed(std::string_view utf8, Predicate drop);

    // The first code point (0 for empty text, U+FFFD for a broken sequence).
    static char32_t firstCodePoint(std::string_view utf8);
};

}  // namespace velto
