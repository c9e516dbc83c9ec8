#include <gtest/gtest.h>

#include "platform/text/CharacterProperties.h"

using namespace platform::text;

namespace {
// The predicates of one code point as letters: L(etter) N(umber) D(ecimal digit) P(unctuation)
// W(hite space) B(reak: newline) T(space or tab) U(ppercase) E(moji) e(moji presentation).
std::string flags(char32_t c) {
    std::string out;
    if (isLetter(c)) out += 'L';
    if (isNumber(c)) out += 'N';
    if (isDecimalDigit(c)) out += 'D';
    if (isPunctuation(c)) out += 'P';
    if (isWhiteSpace(c)) out += 'W';
    if (isNewline(c)) out += 'B';
    if (isSpaceOrTab(c)) out += 'T';
    if (isUppercase(c)) out += 'U';
    if (isEmoji(c)) out += 'E';
    if (isEmojiPresentation(c)) out += 'e';
    return out;
}
}  // namespace

TEST(CharacterProperties, CodePointPredicatesAndValues) {
    struct Case {
        char32_t c;
        const char* flags;
        MajorCategory major;
        std::optional<int> digit;
        std::optional<double> numeric;
    } cases[] = {
        {U'a', "L", MajorCategory::letter, {}, {}},       {U'Q', "LU", MajorCategory::letter, {}, {}},
        {U'7', "NDE", MajorCategory::number, 7, 7},       {0x0663, "ND", MajorCategory::number, 3, 3},  // Arabic-Indic three
        {0x00BD, "N", MajorCategory::number, {}, 0.5},                                                  // one half
        {0x4E94, "LN", MajorCategory::letter, {}, 5},                                                   // Han five
        {0x216B, "LNU", MajorCategory::number, {}, 12},                                                 // Roman numeral twelve
        {0x093E, "L", MajorCategory::mark, {}, {}},     // Devanagari vowel sign: Alphabetic, yet Mc
        {0x0301, "", MajorCategory::mark, {}, {}},      // combining acute
        {0x24B6, "LU", MajorCategory::symbol, {}, {}},  // circled A
        {U'.', "P", MajorCategory::punctuation, {}, {}},  {0x00AB, "P", MajorCategory::punctuation, {}, {}},  // initial quotation mark
        {U'$', "", MajorCategory::symbol, {}, {}},        {U'#', "PE", MajorCategory::punctuation, {}, {}},
        {U'\t', "WT", MajorCategory::other, {}, {}},      {U'\n', "WB", MajorCategory::other, {}, {}},
        {0x0085, "WB", MajorCategory::other, {}, {}},     {0x2029, "WB", MajorCategory::separator, {}, {}},
        {0x00A0, "WT", MajorCategory::separator, {}, {}},  // no-break space
        {0x3000, "WT", MajorCategory::separator, {}, {}},  // ideographic space
        {0x200B, "", MajorCategory::other, {}, {}},        // zero-width space: Cf, not White_Space
        {0x1F600, "Ee", MajorCategory::symbol, {}, {}},   {0x263A, "E", MajorCategory::symbol, {}, {}},  // text-style smiley
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(flags(c.c), c.flags);
        EXPECT_EQ(majorCategory(c.c), c.major);
        EXPECT_EQ(decimalDigitValue(c.c), c.digit);
        EXPECT_EQ(numericValue(c.c), c.numeric);
    }
    EXPECT_EQ(generalCategory(0x0301), GeneralCategory::nonspacingMark);
    EXPECT_EQ(generalCategory(U'\x7F'), GeneralCategory::control);
    EXPECT_EQ(generalCategory(0x00AD), GeneralCategory::format);
    EXPECT_EQ(generalCategory(0x10FFFF), GeneralCategory::unassigned);
}

TEST(CharacterProperties, ACharacterHasItsFirstScalarsProperties) {
    // Thumbs up with a skin tone; keycap one (a digit, U+FE0F, U+20E3); e with a combining acute.
    const char* thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const char* keycap = "1\xEF\xB8\x8F\xE2\x83\xA3";
    EXPECT_TRUE(isEmojiPresentation(thumbs));
    EXPECT_TRUE(isEmoji(keycap));
    EXPECT_FALSE(isEmojiPresentation(keycap));
    EXPECT_TRUE(isNumber(keycap));
    EXPECT_EQ(decimalDigitValue(keycap), 1);
    EXPECT_TRUE(isLetter("e\xCC\x81"));
    EXPECT_EQ(generalCategory("e\xCC\x81"), GeneralCategory::lowercaseLetter);
    EXPECT_FALSE(
        isLetter("\xCC\x81"
                 "e"));
    EXPECT_TRUE(isNewline("\r\n"));
    EXPECT_EQ(numericValue("\xC2\xBD"), 0.5);

    EXPECT_FALSE(firstScalar(""));
    EXPECT_FALSE(isLetter(""));
    EXPECT_FALSE(numericValue(""));
    EXPECT_EQ(firstScalar("\xFF"
                          "a"),
              U'\xFFFD');
    EXPECT_EQ(generalCategory("\xE0\x80"), GeneralCategory::otherSymbol);  // U+FFFD

    EXPECT_FALSE(anyScalar("ab.", isEmoji));
    EXPECT_TRUE(anyScalar("ab#", isEmoji));
    EXPECT_FALSE(anyScalar("", isLetter));
}
