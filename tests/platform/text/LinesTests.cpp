#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/text/Lines.h"

using Lines = std::vector<std::string_view>;

TEST(LinesTest, EveryNewlineCharacterSeparatesAndEmptyLinesAreLeftOut) {
    EXPECT_EQ(platform::text::nonEmptyLines("a\r\nb\n\nc\r"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(platform::text::nonEmptyLines("a\vb\fc\u0085d\u2028e\u2029f"), (Lines{"a", "b", "c", "d", "e", "f"}));
    // Neighbours of the multi-byte breaks that are not breaks themselves.
    EXPECT_EQ(platform::text::nonEmptyLines("\u00e9\u2027x\u202a"), (Lines{"\u00e9\u2027x\u202a"}));
    EXPECT_EQ(platform::text::nonEmptyLines(" \t "), (Lines{" \t "}));
    EXPECT_TRUE(platform::text::nonEmptyLines("\n\r\n").empty());
    EXPECT_TRUE(platform::text::nonEmptyLines("").empty());
}
