#include "platform/text/CharacterProperties.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace platform::text {

static_assert(static_cast<int>(GeneralCategory::decimalNumber) == U_DECIMAL_DIGIT_NUMBER);
static_assert(static_cast<int>(GeneralCategory::format) == U_FORMAT_CHAR);
static_assert(static_cast<int>(GeneralCategory::finalPunctuation) == U_FINAL_PUNCTUATION);
static_assert(static_cast<int>(GeneralCategory::finalPunctuation) + 1 == U_CHAR_CATEGORY_COUNT);

namespace {
enum Flag : std::uint16_t {
    letterFlag = 1 << 0,
    numberFlag = 1 << 1,
    decimalDigitFlag = 1 << 2,
    punctuationFlag = 1 << 3,
    whiteSpaceFlag = 1 << 4,
    uppercaseFlag = 1 << 5,
    emojiFlag = 1 << 6,
    emojiPresentationFlag = 1 << 7,
};

bool hasCategory(char32_t c, std::uint32_t mask) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

bool hasProperty(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

std::uint16_t icuFlags(char32_t c) {
    std::uint16_t flags = 0;
    if (hasProperty(c, UCHAR_ALPHABETIC)) flags |= letterFlag;
    if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE) flags |= numberFlag;
    if (hasCategory(c, U_GC_ND_MASK)) flags |= decimalDigitFlag;
    if (hasCategory(c, U_GC_P_MASK)) flags |= punctuationFlag;
    if (hasProperty(c, UCHAR_WHITE_SPACE)) flags |= whiteSpaceFlag;
    if (hasProperty(c, UCHAR_UPPERCASE)) flags |= uppercaseFlag;
    if (hasProperty(c, UCHAR_EMOJI)) flags |= emojiFlag;
    if (hasProperty(c, UCHAR_EMOJI_PRESENTATION)) flags |= emojiPresentationFlag;
    return flags;
}

// ASCII answers come from a table filled from ICU itself, so the fast path cannot disagree.
const std::array<std::uint16_t, 128>& asciiFlags() {
    static const auto table = [] {
        std::array<std::uint16_t, 128> t{};
        for (char32_t c = 0; c < 128; ++c) t[c] = icuFlags(c);
        return t;
    }();
    return table;
}

bool has(char32_t c, Flag flag, bool (*slow)(char32_t)) {
    return c < 128 ? (asciiFlags()[c] & flag) != 0 : slow(c);
}

template <typename Result>
Result ofFirstScalar(std::string_view character, Result (*property)(char32_t), Result none) {
    auto c = firstScalar(character);
    return c ? property(*c) : none;
}
}  // namespace

GeneralCategory generalCategory(char32_t c) {
    return static_cast<GeneralCategory>(u_charType(static_cast<UChar32>(c)));
}

MajorCategory majorCategory(GeneralCategory category) {
    const auto mask = U_MASK(static_cast<int>(category));
    if (mask & U_GC_L_MASK) return MajorCategory::letter;
    if (mask & U_GC_M_MASK) return MajorCategory::mark;
    if (mask & U_GC_N_MASK) return MajorCategory::number;
    if (mask & U_GC_P_MASK) return MajorCategory::punctuation;
    if (mask & U_GC_S_MASK) return MajorCategory::symbol;
    if (mask & U_GC_Z_MASK) return MajorCategory::separator;
    return MajorCategory::other;
}

bool isLetter(char32_t c) {
    return has(c, letterFlag, [](char32_t x) { return hasProperty(x, UCHAR_ALPHABETIC); });
}
bool isNumber(char32_t c) {
    return has(c, numberFlag, [](char32_t x) { return u_getIntPropertyValue(static_cast<UChar32>(x), UCHAR_NUMERIC_TYPE) != U_NT_NONE; });
}
bool isDecimalDigit(char32_t c) {
    return has(c, decimalDigitFlag, [](char32_t x) { return hasCategory(x, U_GC_ND_MASK); });
}
bool isPunctuation(char32_t c) {
    return has(c, punctuationFlag, [](char32_t x) { return hasCategory(x, U_GC_P_MASK); });
}
bool isWhiteSpace(char32_t c) {
    return has(c, whiteSpaceFlag, [](char32_t x) { return hasProperty(x, UCHAR_WHITE_SPACE); });
}
bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isSpaceOrTab(char32_t c) {
    return c == U'\t' || c == U' ' || (c >= 128 && hasCategory(c, U_GC_ZS_MASK));
}
bool isUppercase(char32_t c) {
    return has(c, uppercaseFlag, [](char32_t x) { return hasProperty(x, UCHAR_UPPERCASE); });
}
bool isEmoji(char32_t c) {
    return has(c, emojiFlag, [](char32_t x) { return hasProperty(x, UCHAR_EMOJI); });
}
bool isEmojiPresentation(char32_t c) {
    return has(c, emojiPresentationFlag, [](char32_t x) { return hasProperty(x, UCHAR_EMOJI_PRESENTATION); });
}

std::optional<int> decimalDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    int32_t value = u_charDigitValue(static_cast<UChar32>(c));
    if (value < 0) return std::nullopt;
    return value;
}

std::optional<double> numericValue(char32_t c) {
    double value = u_getNumericValue(static_cast<UChar32>(c));
    if (value == U_NO_NUMERIC_VALUE) return std::nullopt;
    return value;
}

std::optional<char32_t> firstScalar(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    UChar32 c;
    int32_t i = 0;
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(utf8.data()), i, static_cast<int32_t>(utf8.size()), c);
    return static_cast<char32_t>(c);
}

GeneralCategory generalCategory(std::string_view character) {
    GeneralCategory (*property)(char32_t) = generalCategory;
    return ofFirstScalar(character, property, GeneralCategory::unassigned);
}
bool isLetter(std::string_view character) {
    return ofFirstScalar<bool>(character, isLetter, false);
}
bool isNumber(std::string_view character) {
    return ofFirstScalar<bool>(character, isNumber, false);
}
bool isDecimalDigit(std::string_view character) {
    return ofFirstScalar<bool>(character, isDecimalDigit, false);
}
bool isPunctuation(std::string_view character) {
    return ofFirstScalar<bool>(character, isPunctuation, false);
}
bool isWhiteSpace(std::string_view character) {
    return ofFirstScalar<bool>(character, isWhiteSpace, false);
}
bool isNewline(std::string_view character) {
    return ofFirstScalar<bool>(character, isNewline, false);
}
bool isSpaceOrTab(std::string_view character) {
    return ofFirstScalar<bool>(character, isSpaceOrTab, false);
}
bool isUppercase(std::string_view character) {
    return ofFirstScalar<bool>(character, isUppercase, false);
}
bool isEmoji(std::string_view character) {
    return ofFirstScalar<bool>(character, isEmoji, false);
}
bool isEmojiPresentation(std::string_view character) {
    return ofFirstScalar<bool>(character, isEmojiPresentation, false);
}
std::optional<int> decimalDigitValue(std::string_view character) {
    return ofFirstScalar<std::optional<int>>(character, decimalDigitValue, std::nullopt);
}
std::optional<double> numericValue(std::string_view character) {
    return ofFirstScalar<std::optional<double>>(character, numericValue, std::nullopt);
}

bool anyScalar(std::string_view utf8, bool (*predicate)(char32_t)) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<std::ptrdiff_t>(utf8.size());
    for (std::ptrdiff_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        if (predicate(static_cast<char32_t>(c))) return true;
    }
    return false;
}

}  // namespace platform::text
