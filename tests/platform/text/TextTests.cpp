#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

#include "TextTestSupport.h"
#include "platform/text/NumberFormat.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

using namespace platform::text;

TEST(NumberFormat, ShortestDescriptionOfDoubles) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1.0, "1.0"},
                 {0.5, "0.5"},
                 {1e-05, "1e-05"},
                 {0.0001, "0.0001"},
                 {0.1, "0.1"},
                 {-2.25, "-2.25"},
                 {100.0, "100.0"},
                 {1e16, "1e+16"},
                 {1e15, "1000000000000000.0"},
                 {0.0, "0.0"},
                 {-0.0, "-0.0"},
                 {1.5e-10, "1.5e-10"},
                 {123456.789, "123456.789"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"},
                 {INFINITY, "inf"},
                 {-INFINITY, "-inf"}};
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
    text_test::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(formatFixed(3.14159, 2), "3.14");
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(0.125, 2), "0.12");    // exact binary value, ties to even
    EXPECT_EQ(formatFixed(-1.005, 2), "-1.00");  // 1.005 is below its decimal text in binary
    EXPECT_EQ(formatFixed(1234567.0, 1), "1234567.0");
}

TEST(Unicode, GraphemeClustersAndCanonicalEquivalence) {
    auto clusters = graphemeClusters("e\xCC\x81x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");  // e + U+0301, x, thumbs up + skin tone
    ASSERT_EQ(clusters.size(), 3u);
    EXPECT_EQ(clusters[0], "e\xCC\x81");
    EXPECT_TRUE(canonicallyEquivalent("\xC3\xA9", "e\xCC\x81"));
    EXPECT_FALSE(canonicallyEquivalent("e", "\xC3\xA9"));
    EXPECT_TRUE(graphemeClusters("").empty());
    struct Case {
        const char* text;
        std::vector<std::string> clusters;
    } cases[] = {
        {"a\r\nb\r\r\n", {"a", "\r\n", "b", "\r", "\r\n"}},
        {"\xC3\xA9\r\n", {"\xC3\xA9", "\r\n"}},
        {"e\xCC\x81\xFF", {"e\xCC\x81", "\xEF\xBF\xBD"}},
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "!"}},  // a flag is one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeClusters(c.text), c.clusters) << c.text;
        EXPECT_EQ(graphemeCount(c.text), c.clusters.size()) << c.text;
    }
    EXPECT_EQ(graphemeCount(""), 0u);
    // Scalars as scalars() reads them, counted no further than one past the limit.
    for (const std::string text : {"", "ab\xC3\xA9", "\xFF\x80z\xE2\x82", "\xF0\x9F\x91\x8Dq"}) {
        const std::size_t all = scalars(text).size();
        for (std::size_t limit = 0; limit <= 5; ++limit) EXPECT_EQ(scalarCount(text, limit), std::min(all, limit + 1)) << text << limit;
    }
}

TEST(Unicode, CaseMappingAndRepair) {
    EXPECT_EQ(lowercased("\xC3\x84pfel ISTANBUL"), "\xC3\xA4pfel istanbul");
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    EXPECT_EQ(repairUtf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(toUtf8(toUtf16("h\xC3\xA9llo")), "h\xC3\xA9llo");
}

TEST(Unicode, StrictValidationRefusesWhatRepairWouldMend) {
    const std::string ascii16(16, 'a');
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},  // 2, 3 and 4 bytes; U+10FFFF
        {ascii16 + "\xC3\xA9" + ascii16, true},
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x9F\xBF", false},      // overlong three bytes
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xE2\x82", false},        // truncated
        {"\x80", false},            // lone continuation
        {"\xE2\x28\xA1", false},    // bad continuation
        {ascii16 + "\xFF", false},  // after the eight-byte fast path
        {ascii16 + "\xC3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(repairUtf8(c.bytes) == c.bytes, c.valid) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(scalars("a\xF0\x9F\x98\x80\xFF"
                      "b"),
              (std::u32string{U'a', 0x1F600, 0xFFFD, U'b'}));
}

TEST(Unicode, CaseMappingIsFullAndLocaleIndependent) {
    struct Case {
        const char* text;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul", "\xC4\xB0STANBUL"},  // dotted capital I: no Turkish rules
        {"istanbul", "istanbul", "ISTANBUL"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},  // final sigma
        {"stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},
        {"A\xFF", "a\xEF\xBF\xBD", "A\xEF\xBF\xBD"},
    };
    text_test::ScopedLocale turkish(LC_ALL, "tr_TR.UTF-8");
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(uppercased(c.text), c.upper) << c.text;
    }
}
