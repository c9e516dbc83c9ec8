#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
