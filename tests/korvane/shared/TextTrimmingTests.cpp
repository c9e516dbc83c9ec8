#include <gtest/gtest.h>

#include "korvane/shared/TextTrimming.h"

using namespace korvane::TextTrimming;

TEST(TextTrimming, SpacesAndTabsOrAlsoLineBreaks) {
    struct Case {
        std::string text;
        std::string withoutWhitespace;
        std::string withoutWhitespaceAndNewlines;
    };
    const Case cases[] = {
        {"  a b\t", "a b", "a b"},
        {"\u00a0\u3000x\u2009", "x", "x"},
        {"\n a \r\n", "\n a \r\n", "a"},
        {"\u2028\u0085y\u2029", "\u2028\u0085y\u2029", "y"},
        {" \t ", "", ""},
        {"", "", ""},
        {" \u00e9\u0301 ", "\u00e9\u0301", "\u00e9\u0301"},  // a combining mark is not white space
        {" \xff ", "\xff", "\xff"},                           // broken bytes stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmingWhitespace(c.text), c.withoutWhitespace) << c.text;
        EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.withoutWhitespaceAndNewlines) << c.text;
    }
}
