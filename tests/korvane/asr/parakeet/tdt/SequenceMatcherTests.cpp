#include <gtest/gtest.h>

#include <string>

#include "korvane/asr/parakeet/tokendedup/SequenceMatcher.h"

using korvane::SequenceMatch;
namespace matcher = korvane::SequenceMatcher;

namespace {

using Ints = std::vector<int>;
const auto equal = [](int a, int b) { return a == b; };

}  // namespace

TEST(SequenceMatcher, SuffixPrefix) {
    struct Case {
        Ints previous, current;
        int maxOverlap;
        std::optional<SequenceMatch> expected;
    };
    const Case cases[] = {
        {{5, 6, 7}, {6, 7, 8}, 12, SequenceMatch{1, 0, 2}},
        {{5, 6, 7}, {6, 7, 8}, 1, std::nullopt},
        {{5, 6, 7}, {7, 8}, 12, std::nullopt},           // one element is never enough
        {{1, 2, 3}, {1, 2, 3}, 12, SequenceMatch{0, 0, 3}},
        {{1, 2, 3}, {1, 2, 3}, 2, std::nullopt},          // the overlap of 3 is beyond the limit, none of 2 fits
        {{9, 4, 4, 4}, {4, 4, 4, 4}, 12, SequenceMatch{1, 0, 3}},  // the longest wins
        {{4}, {4, 4}, 12, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(matcher::findSuffixPrefixMatch(c.previous, c.current, c.maxOverlap, equal), c.expected);
}

TEST(SequenceMatcher, BoundedSubstring) {
    struct Case {
        Ints previous, current;
        int maxSearchLength, boundarySearchFrames;
        std::optional<SequenceMatch> expected;
    };
    const Ints previous{1, 2, 3, 4, 5}, current{9, 3, 4, 5, 6};
    const Case cases[] = {
        {previous, current, 15, 20, SequenceMatch{2, 1, 3}},
        {previous, current, 15, 1, std::nullopt},
        {previous, current, 2, 20, SequenceMatch{3, 2, 2}},
        {previous, current, 15, 0, std::nullopt},
        {previous, current, 1, 20, std::nullopt},
        {previous, current, 15, -1, std::nullopt},
        {{1, 2, 1, 2}, {7, 1, 2, 1, 2}, 15, 20, SequenceMatch{0, 1, 4}},
        {{1, 2, 9, 1, 2}, {1, 2, 1, 2}, 15, 20, SequenceMatch{0, 0, 2}},  // earliest in previous, then in current
        {{3}, {3, 3}, 15, 20, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matcher::findBoundedSubstringMatch(c.previous, c.current, c.maxSearchLength, c.boundarySearchFrames, equal), c.expected);
    }
}

TEST(SequenceMatcher, LongestCommonSubsequence) {
    using Matches = std::vector<SequenceMatch>;
    EXPECT_EQ(matcher::findLongestCommonSubsequence(Ints{1, 2, 3}, Ints{3, 2, 1}, equal), (Matches{{2, 0, 1}}));
    EXPECT_EQ(matcher::findLongestCommonSubsequence(Ints{1, 2, 3, 4}, Ints{1, 9, 3, 4}, equal), (Matches{{0, 0, 1}, {2, 2, 1}, {3, 3, 1}}));
    EXPECT_EQ(matcher::findLongestCommonSubsequence(Ints{1, 2}, Ints{3, 4}, equal), Matches{});
    EXPECT_EQ(matcher::findLongestCommonSubsequence(Ints{}, Ints{1}, equal), Matches{});

    // Different element types, and the predicate is called as (left, right).
    const std::vector<std::string> words{"a", "bb", "ccc"};
    const auto sameLength = [](const std::string& word, int length) { return static_cast<int>(word.size()) == length; };
    EXPECT_EQ(matcher::findLongestCommonSubsequence(words, Ints{2, 3}, sameLength), (Matches{{1, 0, 1}, {2, 1, 1}}));
    EXPECT_EQ(matcher::findSuffixPrefixMatch(words, Ints{2, 3, 1}, 5, sameLength), (SequenceMatch{1, 0, 2}));
}
