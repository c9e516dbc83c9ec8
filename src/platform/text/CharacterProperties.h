#pragma once

#include <optional>
#include <string_view>

// Unicode character properties (ICU's data), independent of the process locale and safe from
// any thread.
//
// Each predicate comes in two forms: on one code point, and on a character given as UTF-8 text
// (a grapheme cluster such as "e" + U+0301, or any text). A character has the property of its
// FIRST scalar; an empty text has none; a broken sequence reads as U+FFFD. To ask whether ANY
// scalar has a property, use anyScalar(text, isEmoji).
namespace platform::text {

// The Unicode general categories (Lu, Ll, ... Cn).
enum class GeneralCategory {
    unassigned,  // Cn
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,
    nonspacingMark,  // Mn
    enclosingMark,
    spacingMark,    // Mc
    decimalNumber,  // Nd
    letterNumber,
    otherNumber,
    spaceSeparator,  // Zs
    lineSeparator,
    paragraphSeparator,
    control,  // Cc
    format,   // Cf
    privateUse,
    surrogate,
    dashPunctuation,
    openPunctuation,
    closePunctuation,
    connectorPunctuation,
    otherPunctuation,
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,
    initialPunctuation,
    finalPunctuation,
};

// The first letter of a general category: L, M, N, P, S, Z or C (other).
enum class MajorCategory { letter, mark, number, punctuation, symbol, separator, other };

GeneralCategory generalCategory(char32_t c);
MajorCategory majorCategory(GeneralCategory category);
inline MajorCategory majorCategory(char32_t c) {
    return majorCategory(generalCategory(c));
}

// Letter as the package counts it: the Alphabetic property. Wider than the categories L (it
// holds letter numbers such as "Ⅻ" and vowel signs); for category L use majorCategory().
bool isLetter(char32_t c);
// Numeric_Type is not None: digits of every script, "½", "Ⅻ", "五".
bool isNumber(char32_t c);
// General category Nd only.
bool isDecimalDigit(char32_t c);
// General category P (connector, dash, open, close, initial, final, other).
bool isPunctuation(char32_t c);
// The White_Space property: tab to carriage return, space, U+0085, no-break space, the
// ideographic space, the line and paragraph separators and the other space separators.
bool isWhiteSpace(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isNewline(char32_t c);
// Space separators (category Zs) and the tab; no line break.
bool isSpaceOrTab(char32_t c);
// The Uppercase property (Lu and a few others such as "Ⓐ").
bool isUppercase(char32_t c);
// The Emoji property (which also holds "#", "*" and the digits) and Emoji_Presentation.
bool isEmoji(char32_t c);
bool isEmojiPresentation(char32_t c);

// 0 to 9 for a decimal digit (category Nd) of any script; nothing otherwise.
std::optional<int> decimalDigitValue(char32_t c);
// The Numeric_Value: "7" gives 7, "½" 0.5, "五" 5, "Ⅻ" 12; nothing when there is none.
std::optional<double> numericValue(char32_t c);

// The first scalar of the text; nothing for an empty text, U+FFFD for a broken sequence.
std::optional<char32_t> firstScalar(std::string_view utf8);

GeneralCategory generalCategory(std::string_view character);  // unassigned for empty text
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);
bool isDecimalDigit(std::string_view character);
bool isPunctuation(std::string_view character);
bool isWhiteSpace(std::string_view character);
bool isNewline(std::string_view character);
bool isSpaceOrTab(std::string_view character);
bool isUppercase(std::string_view character);
bool isEmoji(std::string_view character);
bool isEmojiPresentation(std::string_view character);
std::optional<int> decimalDigitValue(std::string_view character);
std::optional<double> numericValue(std::string_view character);

// True when some scalar of the text has the property.
bool anyScalar(std::string_view utf8, bool (*predicate)(char32_t));

}  // namespace platform::text
