#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/wordspotting/CtcDPAlgorithm.h"

namespace dp = korvane::CtcDPAlgorithm;
using dp::Match;
using Frames = std::vector<std::vector<float>>;

namespace {

constexpr float F = dp::floorScore;
constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

}  // namespace

TEST(CtcDPAlgorithmTest, TableOfAKeywordWithAWildcard) {
    // Tokens 0, *, 1. The wildcard takes the row above's better cell and counts a tie (even
    // between two unreachable cells) as its match; a class token keeps the row above on a tie.
    const Frames frames = {{-1, -4}, {-3, -2}, {-2, -0.5f}};
    const std::vector<int> tokens = {0, -1, 1};
    const auto table = dp::fillDPTable(frames, tokens);
    ASSERT_EQ(table.rows, 4u);
    ASSERT_EQ(table.columns, 4u);
    EXPECT_EQ(table.dp, (std::vector<float>{0, F, F, F,    //
                                            0, -1, F, F,   //
                                            0, -1, -1, F,  //
                                            0, -1, -1, -1.5f}));
    EXPECT_EQ(table.lastMatch, (std::vector<int>{0, 0, 0, 0,  //
                                                 0, 1, 1, 0,  //
                                                 0, 1, 2, 0,  //
                                                 0, 1, 3, 3}));
    EXPECT_EQ(table.backtrack, (std::vector<int>{0, 0, 0, 0,  //
                                                 0, 0, 0, 0,  //
                                                 0, 0, 1, 0,  //
                                                 0, 0, 2, 2}));
    EXPECT_EQ(dp::nonWildcardCount(tokens), 2);
    EXPECT_EQ(dp::ctcWordSpotMultiple(frames, tokens, -1, false), (std::vector<Match>{{-0.75f, 2, 3}}));
    EXPECT_EQ(dp::ctcWordSpotConstrained(frames, tokens, 0, 3), (Match{-0.75f, 2, 3}));
}

TEST(CtcDPAlgorithmTest, WholeMatrixSearch) {
    struct Row {
        const char* name;
        Frames frames;
        std::vector<int> tokens;
        float minScore;
        std::vector<Match> expected;
    };
    const Frames rising = {{-5}, {-1}, {-3}};
    const Row rows[] = {
        {"one token: the best frame, as a one-frame match", rising, {0}, -2, {{-1, 1, 2}}},
        {"below the threshold", rising, {0}, -0.5f, {}},
        {"two tokens over two frames: the sum over the token count", {{-1, -2}, {-3, -4}}, {0, 1}, -10, {{-2.5f, 1, 2}}},
        {"a tie keeps the earlier frame", {{-1}, {-1}}, {0}, -2, {{-1, 0, 1}}},
        {"only wildcards cost nothing and divide by one", {{-3}, {-3}, {-3}}, {-1, -1}, -1, {{0, 2, 3}}},
        {"a token id equal to the frame length", rising, {0, 1}, -1e30f, {}},
        {"a token id below -1", rising, {-2}, -1e30f, {}},
        // The cell is reset where the token lies outside its frame, so the earlier frame's match
        // is a peak of its own.
        {"a token outside a later, shorter frame", {{-1, -2}, {-3}}, {1}, -10, {{-2, 0, 1}}},
        {"more tokens than frames", {{-1, -1}}, {0, 1}, -100, {}},
        {"no tokens", rising, {}, -100, {}},
        {"no frames", {}, {0}, -100, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool merge : {false, true}) EXPECT_EQ(dp::ctcWordSpotMultiple(row.frames, row.tokens, row.minScore, merge), row.expected);
    }
}

TEST(CtcDPAlgorithmTest, ConstrainedSearchReportsFramesOfTheWholeMatrix) {
    // Token 0 is likeliest at frame 3, then at frames 1 and 4 alike.
    const Frames frames = {{-9, 0}, {-2, 0}, {-7, 0}, {-1, 0}, {-2, 0}};
    struct Row {
        const char* name;
        std::vector<int> tokens;
        int start;
        int end;
        Match expected;
    };
    const Row rows[] = {
        {"whole matrix", {0}, 0, 5, {-1, 3, 4}},
        {"a range before the best frame", {0}, 0, 3, {-2, 1, 2}},
        {"frames counted from the matrix's start", {0}, 4, 5, {-2, 4, 5}},
        {"the first row reaching the best wins", {1}, 1, 5, {0, 1, 2}},
        {"range clamped to the matrix", {0}, -5, 99, {-1, 3, 4}},
        {"two tokens", {0, 0}, 0, 5, {-1.5f, 3, 4}},
        {"empty range", {0}, 3, 3, {minusInfinity, 3, 3}},
        {"range past the matrix", {0}, 7, 9, {minusInfinity, 7, 7}},
        {"fewer frames than tokens", {0, 0, 0}, 2, 4, {minusInfinity, 2, 2}},
        {"no tokens", {}, 0, 5, {minusInfinity, 0, 0}},
        {"unmatchable, divided by the token count", {0, 2}, 1, 5, {F / 2, 1, 1}},
        {"unmatchable alone", {-2}, 1, 5, {F, 1, 1}},
        {"only wildcards", {-1}, 0, 5, {0, 0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dp::ctcWordSpotConstrained(frames, row.tokens, row.start, row.end), row.expected);
    }
}
