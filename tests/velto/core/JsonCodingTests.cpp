#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "velto/core/JsonCoding.h"

using nlohmann::json;
using nlohmann::ordered_json;
using velto::JsonCoding;

TEST(JsonCoding, PrintsThePlatformsPrettyForm) {
    ordered_json document = ordered_json::array();
    document.push_back({{"b", "/bin/zsh \"q\" \\ \n\t\x01 é ⌘"},
                        {"a", ordered_json::array()},
                        {"n", {1, -2, true, nullptr}},
                        {"o", ordered_json::object()}});
    EXPECT_EQ(*JsonCoding::prettyPrinted(document),
              "[\n"
              "  {\n"
              "    \"b\" : \"/bin/zsh \\\"q\\\" \\\\ \\n\\t\\u0001 é ⌘\",\n"
              "    \"a\" : [\n\n    ],\n"
              "    \"n\" : [\n      1,\n      -2,\n      true,\n      null\n    ],\n"
              "    \"o\" : {\n\n    }\n"
              "  }\n"
              "]");
    EXPECT_EQ(*JsonCoding::prettyPrinted(ordered_json::array()), "[\n\n]");
}

TEST(JsonCoding, PrintsEveryCharacterOfAStringAsTheJsonLibraryEscapesIt) {
    for (int c = 0; c < 256; ++c) {
        const std::string text = "a" + std::string(1, char(c)) + "b";
        EXPECT_EQ(*JsonCoding::prettyPrinted(ordered_json::array({text})),
                  "[\n  " + json(text).dump(-1, ' ', false, json::error_handler_t::replace) + "\n]")
            << "byte " << c;
    }
}

TEST(JsonCoding, ALeadingCutIsThePrintOfTheFirstElementsThatFitWithinTheSize) {
    ordered_json document = ordered_json::array();
    document.push_back({{"text", "one"}, {"n", {1, 2}}});
    document.push_back({{"text", "two \u00e9 \"quoted\""}});
    document.push_back(ordered_json::array({ordered_json::object(), "three"}));
    // The prints of the first 0, 1, 2 and 3 elements.
    std::vector<std::string> prints;
    for (std::size_t count = 0; count <= document.size(); ++count)
        prints.push_back(*JsonCoding::prettyPrinted(ordered_json(std::vector(document.begin(), document.begin() + std::ptrdiff_t(count)))));
    for (std::size_t count = 0; count < prints.size(); ++count) {
        // Just the size of the print, and one byte less than the next one's.
        const std::size_t next = count + 1 < prints.size() ? prints[count + 1].size() : SIZE_MAX;
        for (const std::size_t maxBytes : {prints[count].size(), next - 1}) {
            SCOPED_TRACE(std::to_string(count) + " elements within " + std::to_string(maxBytes) + " bytes");
            const auto leading = JsonCoding::prettyPrintedLeading(document, maxBytes);
            ASSERT_TRUE(leading);
            EXPECT_EQ(leading->text, prints[count]);
            EXPECT_EQ(leading->count, count);
        }
    }
    // A number JSON cannot carry spoils the print only when its element is printed: the first
    // element that does not fit is, to measure it, but none after it.
    document.push_back(std::nan(""));
    EXPECT_EQ(JsonCoding::prettyPrintedLeading(document, prints[2].size())->count, 2u);
    EXPECT_FALSE(JsonCoding::prettyPrintedLeading(document, prints[3].size()));
}

TEST(JsonCoding, PrintsDoublesAsTheShortestDescriptionWithoutATrailingZero) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{2.0, "2"}, {2.5, "2.5"}, {0.1, "0.1"}, {1e-05, "1e-05"}, {1e16, "1e+16"}, {-0.0, "-0"}, {123456.789, "123456.789"}};
    for (const auto& c : cases) EXPECT_EQ(*JsonCoding::prettyPrinted(ordered_json(c.value)), c.text) << c.value;
    EXPECT_FALSE(JsonCoding::prettyPrinted(ordered_json::array({std::nan("")})));
    EXPECT_FALSE(JsonCoding::prettyPrinted(ordered_json(INFINITY)));
}

TEST(JsonCoding, ReadsIntegersOnlyWhenTheyAreWholeAndFit) {
    EXPECT_EQ(JsonCoding::integer(json::parse("3")), 3);
    EXPECT_EQ(JsonCoding::integer(json::parse("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(JsonCoding::integer(json::parse("3.0")), 3);
    EXPECT_FALSE(JsonCoding::integer(json::parse("3.5")));
    EXPECT_FALSE(JsonCoding::integer(json::parse("9223372036854775808")));
    EXPECT_FALSE(JsonCoding::integer(json::parse("9.3e18")));
    EXPECT_FALSE(JsonCoding::integer(json::parse("\"3\"")));
    EXPECT_FALSE(JsonCoding::strings(json::parse("[\"a\", 1]")));
    EXPECT_FALSE(JsonCoding::boolean(json::parse("1")));
}
