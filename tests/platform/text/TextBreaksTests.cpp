#include <gtest/gtest.h>

#include "platform/text/TextBreaks.h"

using namespace platform::text;

TEST(TextBreaks, GraphemeBoundariesAndLineBreaksAreUtf8Offsets) {
    // "é" decomposed (3 bytes), "b", thumbs up with skin tone (8 bytes)
    EXPECT_EQ(graphemeBoundaries("e\xCC\x81"
                                 "b\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
              (std::vector<std::size_t>{0, 3, 4, 12}));
    EXPECT_EQ(graphemeBoundaries(""), std::vector<std::size_t>{0});

    EXPECT_EQ(lineBreaks("h\xC3\xA9 ho\nyo"), (std::vector<LineBreak>{{4, false}, {7, true}, {9, false}}));
    EXPECT_TRUE(lineBreaks("").empty());
}
