#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/TextBreaks.h"

using namespace platform::text;

TEST(TextBreaks, GraphemeBoundariesAndLineBreaksAreUtf8Offsets) {
    // "é" decomposed (3 bytes), "b", thumbs up with skin tone (8 bytes)
    EXPECT_EQ(graphemeBoundaries("e\xCC\x81"
                                 "b\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
              (std::vector<std::size_t>{0, 3, 4, 12}));
    EXPECT_EQ(graphemeBoundaries(""), std::vector<std::size_t>{0});
    // One at a time, the same ones, until the visit says stop (a flag is one character).
    const std::vector<std::size_t> all{1, 3, 11, 12};
    for (const std::size_t wanted : {0u, 1u, 2u, 9u}) {
        std::vector<std::size_t> seen;
        forEachGraphemeBoundary("a\r\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", [&](std::size_t boundary) {
            seen.push_back(boundary);
            return seen.size() < wanted;
        });
        EXPECT_EQ(seen, std::vector<std::size_t>(all.begin(), all.begin() + std::clamp<std::size_t>(wanted, 1, all.size())));
    }
    // A visit that breaks another text leaves the outer walk where it was.
    std::vector<std::size_t> outer, inner;
    forEachGraphemeBoundary("abc", [&](std::size_t boundary) {
        outer.push_back(boundary);
        forEachGraphemeBoundary("\xC3\xA9x", [&](std::size_t nested) {
            inner.push_back(nested);
            return true;
        });
        return true;
    });
    EXPECT_EQ(outer, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(inner, (std::vector<std::size_t>{2, 3, 2, 3, 2, 3}));
    std::vector<std::string> characters;
    forEachGrapheme("a\xFF\r\n", [&](std::string_view character) {
        characters.emplace_back(character);
        return true;
    });
    EXPECT_EQ(characters, (std::vector<std::string>{"a", "\xEF\xBF\xBD", "\r\n"}));

    EXPECT_EQ(lineBreaks("h\xC3\xA9 ho\nyo"), (std::vector<LineBreak>{{4, false}, {7, true}, {9, false}}));
    EXPECT_TRUE(lineBreaks("").empty());
}
