#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"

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

// Found on demand, wherever they are asked for and in any order, the breaks are those of the whole
// text: ICU reads line breaks from a window a little before the place asked about.
TEST(TextBreaks, FinderGivesTheBreaksOfTheWholeText) {
    const std::string unit =
        "Mr. Smith (aged 42) said \"yes\" \xE2\x80\x94 then left!  \xE4\xB8\xAD\xE6\x96\x87 e\xCC\x81t\xC3\xA9 "
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD 3.14, 1 000\r\n( word ) x  y \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA end-of-line\n";
    std::string text;
    while (text.size() < (48 << 10)) text += unit;
    text += std::string(20000, 'x');  // a long word, then more words
    text += " and some words";
    for (const auto kind : {BreakFinder::Kind::character, BreakFinder::Kind::line}) {
        SCOPED_TRACE(kind == BreakFinder::Kind::line ? "line breaks" : "characters");
        std::vector<LineBreak> all;
        if (kind == BreakFinder::Kind::line) {
            all = lineBreaks(text);
        } else {
            for (const std::size_t offset : graphemeBoundaries(text))
                if (offset > 0) all.push_back({offset, false});
        }
        BreakFinder backward(text, kind);
        std::vector<LineBreak> found;
        for (auto at = backward.preceding(text.size()); at; at = backward.preceding(at->offset)) found.insert(found.begin(), *at);
        EXPECT_EQ(found, std::vector<LineBreak>(all.begin(), all.end() - 1));
        BreakFinder forward(text, kind);
        found.clear();
        for (auto at = forward.following(0); at; at = forward.following(at->offset)) found.push_back(*at);
        EXPECT_EQ(found, all);
        BreakFinder jumping(text, kind);
        for (std::size_t step = 0, offset = text.size(); step < 400; ++step, offset = (offset * 7919 + 104729) % (text.size() + 1)) {
            const auto after =
                std::upper_bound(all.begin(), all.end(), offset, [](std::size_t o, const LineBreak& b) { return o < b.offset; });
            const auto before =
                std::lower_bound(all.begin(), all.end(), offset, [](const LineBreak& b, std::size_t o) { return b.offset < o; });
            EXPECT_EQ(jumping.following(offset), after == all.end() ? std::nullopt : std::optional(*after)) << offset;
            EXPECT_EQ(jumping.preceding(offset), before == all.begin() ? std::nullopt : std::optional(*std::prev(before))) << offset;
        }
    }
}

// Counted as it grows, a piece at a time, a text has as many characters as counted whole.
TEST(TextBreaks, TallyCountsCharactersAsTheTextGrows) {
    const std::string text =
        "e\xCC\x81\r\n\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xA9"
        "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 "
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"
        "!";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        for (std::size_t second = cut; second <= text.size(); ++second) {
            GraphemeTally tally;
            tally.append(text.substr(0, cut));
            tally.append(text.substr(cut, second - cut));
            tally.append(text.substr(second));
            if (isValidUtf8(text.substr(0, cut)) && isValidUtf8(text.substr(cut, second - cut)) && isValidUtf8(text.substr(second))) {
                EXPECT_EQ(tally.count(), graphemeCount(text)) << cut << " " << second;
            }
        }
    }
    GraphemeTally marks;
    for (int i = 0; i < 100000; ++i) marks.append("\xCC\x81");
    EXPECT_EQ(marks.count(), 1u) << "one character of marks";
}
