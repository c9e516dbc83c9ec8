#include <gtest/gtest.h>

#include "korvane/shared/StringUtils.h"

using korvane::StringUtils::levenshteinDistance;

TEST(StringUtils, TextDistanceCountsUserPerceivedCharacters) {
    struct Case {
        const char* a;
        const char* b;
        int distance;
    };
    const Case cases[] = {
        {"Sunday", "Saturday", 3},
        {"kitten", "kitten", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"ab", "ba", 2},                                         // no transposition step
        {"caf\u00E9", "cafe\u0301", 0},                          // precomposed and combining forms
        {"\u1E69", "s\u0307\u0323", 0},                          // marks in another order, still equivalent
        {"\U0001F44D\U0001F3FD", "\U0001F44D", 1},               // emoji with skin tone is one character
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x", 1},  // a family sequence too
        {"e", "\u00E9", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(levenshteinDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(StringUtils, ListDistanceOverAnyEquatableElements) {
    EXPECT_EQ(levenshteinDistance(std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}), 1);
    EXPECT_EQ(levenshteinDistance(std::vector<int>{}, std::vector<int>{4, 5}), 2);
    EXPECT_EQ(levenshteinDistance(std::vector<std::string>{"the", "cat", "sat"}, std::vector<std::string>{"a", "cat", "sat", "down"}), 2);
}

// A quote from a caller's text holds at most 80 characters and 80 scalars, whatever the text: a
// character of a million combining marks is cut too, and the length of a cut text is told.
TEST(StringUtils, QuotesAreShortWhateverTheText) {
    using korvane::StringUtils::leadingCharacters;
    using korvane::StringUtils::quotedExcerpt;
    std::string run = "e";
    while (run.size() < (1 << 20)) run += "\xCC\x81";
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"short", "caf\xC3\xA9", "'caf\xC3\xA9'"},
        {"eighty", std::string(80, 'a'), "'" + std::string(80, 'a') + "'"},
        {"longer", std::string(81, 'a'), "'" + std::string(80, 'a') + "\u2026' (81 bytes)"},
        {"long characters",
         [] {
             std::string text;
             for (int i = 0; i < 100; ++i) text += "e\xCC\x81";
             return text;
         }(),
         [] {
             std::string text = "'";
             for (int i = 0; i < 40; ++i) text += "e\xCC\x81";
             return text + "\u2026' (300 bytes)";
         }()},
        {"one character of marks", run,
         "'e" +
             [] {
                 std::string text;
                 for (int i = 0; i < 79; ++i) text += "\xCC\x81";
                 return text;
             }() +
             "\u2026' (" + std::to_string(run.size()) + " bytes)"},
        {"invalid UTF-8",
         "a\xFF"
         "b",
         "'a\xEF\xBF\xBD"
         "b'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quotedExcerpt(c.text), c.quoted);
    }
    EXPECT_EQ(leadingCharacters(std::string(100, 'b'), 3), "bbb\u2026");
    EXPECT_EQ(quotedExcerpt("abcd", 3), "'abc\u2026' (4 bytes)");
}
