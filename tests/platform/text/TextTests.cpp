#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "platform/text/NumberFormat.h"
#include "platform/text/Unicode.h"

using namespace platform::text;

TEST(NumberFormat, ShortestDescriptionOfDoubles) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1.0, "1.0"},     {0.5, "0.5"},         {1e-05, "1e-05"}, {0.0001, "0.0001"},     {0.1, "0.1"},
                 {-2.25, "-2.25"}, {100.0, "100.0"},     {1e16, "1e+16"},  {1e15, "1000000000000000.0"},
                 {0.0, "0.0"},     {-0.0, "-0.0"},       {1.5e-10, "1.5e-10"}, {123456.789, "123456.789"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"}, {INFINITY, "inf"}, {-INFINITY, "-inf"}};
    for (auto& c : cases) EXPECT_EQ(shortestDescription(c.value), c.text) << c.text;
}

TEST(NumberFormat, ShortestDescriptionOfFloatsUsesFloatDigits) {
    EXPECT_EQ(shortestDescription(0.1f), "0.1");
    EXPECT_EQ(shortestDescription(16777216.0f), "16777216.0");
    EXPECT_EQ(shortestDescription(1e8f), "1e+08");
    EXPECT_EQ(shortestDescription(1e-05f), "1e-05");
    EXPECT_EQ(shortestDescription(0.3f), "0.3");
}

TEST(NumberFormat, FixedDecimalsIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; the text must be the same either way
    EXPECT_EQ(formatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(0.125, 2), "0.12");  // exact binary value, ties to even
    EXPECT_EQ(formatFixed(-1.005, 2), "-1.00");  // 1.005 is below its decimal text in binary
    EXPECT_EQ(formatFixed(1234567.0, 1), "1234567.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Unicode, GraphemeClustersAndCanonicalEquivalence) {
    auto clusters = graphemeClusters("e\xCC\x81x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // e + U+0301, x, thumbs up + skin tone
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[0], "e\xCC\x81");
    EXPECT_TRUE(canonicallyEquivalent("\xC3\xA9", "e\xCC\x81"));
    EXPECT_FALSE(canonicallyEquivalent("e", "\xC3\xA9"));
    EXPECT_TRUE(graphemeClusters("").empty());
}

TEST(Unicode, CaseMappingAndRepair) {
    EXPECT_EQ(lowercased("\xC3\x84pfel ISTANBUL"), "\xC3\xA4pfel istanbul");
    EXPECT_EQ(uppercased("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(repairUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(toUtf8(toUtf16("h\xC3\xA9llo")), "h\xC3\xA9llo");
}
