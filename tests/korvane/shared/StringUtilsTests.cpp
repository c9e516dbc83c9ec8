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
