#include "velto/core/CharacterClasses.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace velto {

namespace {
bool inCategories(char32_t c, std::uint32_t mask) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    UChar32 c;
    auto length = static_cast<std::int32_t>(s.size());
    auto index = static_cast<std::int32_t>(i);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), index, length, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t previousCodePoint(std::string_view s, std::size_t& i) {
    UChar32 c;
    auto index = static_cast<std::int32_t>(i);
    U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, index, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}
}  // namespace

bool CharacterClasses::isLetter(char32_t c) {
    return inCategories(c, U_GC_L_MASK);
}
bool CharacterClasses::isDecimalDigit(char32_t c) {
    return inCategories(c, U_GC_ND_MASK);
}
bool CharacterClasses::isWordCharacter(char32_t c) {
    return c == U'_' || inCategories(c, U_GC_L_MASK | U_GC_N_MASK);
}
bool CharacterClasses::isSpaceOrTab(char32_t c) {
    return c == U'\t' || inCategories(c, U_GC_ZS_MASK);
}

bool CharacterClasses::isWhitespaceOrNewline(char32_t c) {
    return (c >= U'\t' && c <= U'\r') || c == U'\u0085' || inCategories(c, U_GC_ZS_MASK);
}

std::string CharacterClasses::trimmed(std::string_view s, Predicate drop) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!drop(nextCodePoint(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!drop(previousCodePoint(s, previous))) break;
        end = previous;
    }
    return std::string(s.substr(begin, end - begin));
}

char32_t CharacterClasses::firstCodePoint(std::string_view s) {
    std::size_t i = 0;
    return s.empty() ? 0 : nextCodePoint(s, i);
}

}  // namespace velto
