#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "TextTestSupport.h"
#include "platform/text/NumberParsing.h"

using namespace platform::text;

TEST(NumberParsing, IntegersAreStrictAndInRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", {}},
        {"-9223372036854775809", {}},
        {"99999999999999999999", {}},
        {"", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {"--1", {}},
        {" 1", {}},
        {"1 ", {}},
        {"1_000", {}},
        {"1,000", {}},
        {"0x10", {}},
        {"1.0", {}},
        {"\xD9\xA3", {}},      // Arabic-Indic three
        {"\xEF\xBC\x91", {}},  // full-width one
    };
    for (const auto& c : cases) EXPECT_EQ(parseInteger<std::int64_t>(c.text), c.value) << c.text;

    EXPECT_EQ(parseInteger<std::int8_t>("-128"), std::int8_t{-128});
    EXPECT_FALSE(parseInteger<std::int8_t>("128"));
    EXPECT_EQ(parseInteger<std::uint8_t>("255"), std::uint8_t{255});
    EXPECT_FALSE(parseInteger<std::uint8_t>("256"));
    EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(parseInteger<unsigned>("-0"), 0u);
    EXPECT_FALSE(parseInteger<unsigned>("-1"));
    EXPECT_EQ(parseInteger<int>("-2147483648"), std::numeric_limits<int>::min());
}

TEST(NumberParsing, NumberTextsAsTheReadersTakeThem) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1", 1.0},      {"-2.5", -2.5},   {"+3", 3.0},         {".5", 0.5},  {"5.", 5.0},         {"-0.30103", -0.30103},
        {"1e3", 1000.0}, {"1E-3", 0.001},  {"-1.5e+2", -150.0}, {"inf", inf}, {"-Infinity", -inf}, {"+INF", inf},
        {"1e999", inf},  {"-1e999", -inf}, {"1e-999", 0.0},     {"", {}},     {".", {}},           {"-", {}},
        {"e5", {}},      {"1e", {}},       {"1e+", {}},         {" 1", {}},   {"1 ", {}},          {"1,5", {}},
        {"0x1p3", {}},   {"nan(1)", {}},   {"+-1", {}},         {"--1", {}},  {"infinit", {}},     {"\xD9\xA3", {}},
    };
    {
        text_test::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");  // a comma must never be the decimal mark
        for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
    }

    for (const char* text : {"nan", "NaN", "-nan"}) {
        auto value = parseDouble(text);
        ASSERT_TRUE(value) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
    EXPECT_TRUE(std::signbit(*parseDouble("-1e-999")));
    // Rounded once, to float: not through double.
    EXPECT_EQ(parseFloat("0.1"), 0.1f);
    EXPECT_EQ(parseFloat("1.00000005960464477539062500001"), 1.0000001f);
    EXPECT_EQ(parseFloat("3.5e38"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parseFloat("-2.3025851"), -2.3025851f);
    EXPECT_FALSE(parseFloat("x"));
}
