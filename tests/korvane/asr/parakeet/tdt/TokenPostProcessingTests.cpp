#include <gtest/gtest.h>

#include "korvane/asr/parakeet/tdt/TokenPostProcessing.h"
#include "korvane/shared/AppLogger.h"
#include "support/CapturingLog.h"

namespace post = korvane::TokenPostProcessing;
using korvane::TokenTiming;

namespace {

const post::Vocabulary vocabulary{{1, "\u2581Hel"}, {2, "lo"}, {3, "\u2581world"}, {4, ""}, {5, "\u2581"}, {-7, "\u2581neg"}, {6, "\t!"}};

const korvane::AppLogger logger("ASR");

struct Timed {
    double start;
    double end;
};

std::vector<Timed> times(const std::vector<TokenTiming>& timings) {
    std::vector<Timed> result;
    for (const auto& t : timings) result.push_back({t.startTime, t.endTime});
    return result;
}

void expectTimes(const std::vector<TokenTiming>& timings, const std::vector<Timed>& expected) {
    const auto actual = times(timings);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].start, expected[i].start) << i;
        EXPECT_DOUBLE_EQ(actual[i].end, expected[i].end) << i;
    }
}

}  // namespace

TEST(TokenPostProcessing, TextJoinsKnownPiecesAndTrimsSpacesAndTabs) {
    struct Case {
        std::vector<int> ids;
        std::string text;
    };
    const Case cases[] = {
        {{1, 2, 3}, "Hello world"},
        {{1, 99999, 2}, "Hello"},  // unknown ids are skipped
        {{4, 5, 4}, ""},
        {{}, ""},
        {{-7, 6}, "neg\t!"},  // negative ids are ordinary keys; inner tabs stay
        {{6, 5}, "!"},
    };
    for (const Case& c : cases) EXPECT_EQ(post::convertTokensToText(c.ids, vocabulary), c.text);
}

TEST(TokenPostProcessing, TimingsFromFramesAndDurations) {
    const std::vector<float> two{0.5f, 0.6f};
    // Without durations a token lasts until the next one starts, at least one frame.
    expectTimes(post::createTokenTimings(std::vector{1, 2}, std::vector{10, 12}, two, {}, vocabulary), {{0.8, 0.96}, {0.96, 1.04}});
    expectTimes(post::createTokenTimings(std::vector{1, 2}, std::vector{10, 10}, two, {}, vocabulary), {{0.8, 0.88}, {0.8, 0.88}});
    // Durations of 1 and 3 frames; a duration of 0 falls back to the next-start rule.
    expectTimes(post::createTokenTimings(std::vector{1, 2}, std::vector{10, 11}, two, std::vector{1, 3}, vocabulary),
                {{0.8, 0.88}, {0.88, 1.12}});
    expectTimes(post::createTokenTimings(std::vector{1, 2}, std::vector{10, 20}, two, std::vector{0, 0}, vocabulary),
                {{0.8, 1.6}, {1.6, 1.68}});
    // Fewer durations than tokens: the entries stop with them.
    expectTimes(post::createTokenTimings(std::vector{1, 2}, std::vector{10, 20}, two, std::vector{2}, vocabulary), {{0.8, 0.96}});
}

TEST(TokenPostProcessing, TimingsAreSortedStablyAndNamedByPiece) {
    const auto timings = post::createTokenTimings(std::vector{3, 99999, 1, 2}, std::vector{5, 2, 2, 0},
                                                  std::vector{0.1f, 0.2f, 0.3f, 0.4f}, {}, vocabulary);
    ASSERT_EQ(timings.size(), 4u);
    EXPECT_EQ(timings[0], (TokenTiming{"lo", 2, 0.0, 0.16, 0.4f}));
    EXPECT_EQ(timings[1].token, "token_99999");
    EXPECT_EQ(timings[2].token, " Hel") << "equal frames keep the decoder's order; the marker becomes an untrimmed space";
    EXPECT_EQ(timings[2].confidence, 0.3f);
    EXPECT_EQ(timings[3].token, " world");
}

TEST(TokenPostProcessing, TimingsNeedMatchingLists) {
    EXPECT_TRUE(post::createTokenTimings(std::vector{1, 2, 3}, std::vector{1, 2}, std::vector{1.f, 1.f, 1.f}, {}, vocabulary).empty());
    EXPECT_TRUE(post::createTokenTimings(std::vector{1, 2}, std::vector{1, 2}, std::vector{1.f}, {}, vocabulary).empty());
    EXPECT_TRUE(post::createTokenTimings({}, {}, {}, {}, vocabulary).empty());
}

TEST(TokenPostProcessing, Confidence) {
    testsupport::CapturingLog log;
    EXPECT_EQ(post::calculateConfidence(2, true, std::vector{0.9f, 0.9f}, logger), 0.1f);
    EXPECT_EQ(post::calculateConfidence(2, false, std::vector{0.02f, 0.04f}, logger), 0.1f);
    EXPECT_EQ(post::calculateConfidence(3, false, std::vector{1.f, 1.f, 1.f}, logger), 1.0f);
    EXPECT_EQ(post::calculateConfidence(2, false, std::vector{0.5f, 0.75f}, logger), 0.625f);
    EXPECT_TRUE(log.stderrLines().empty());

    EXPECT_EQ(post::calculateConfidence(3, false, std::vector{0.9f, 0.9f}, logger), 0.5f);
    EXPECT_EQ(post::calculateConfidence(0, false, {}, logger), 0.5f);
    const auto lines = log.stderrLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[WARN] [Korvane.ASR] Expected token confidences but got none - this should not happen"), std::string::npos);
}

TEST(TokenPostProcessing, DuplicateRemovalAtTheSeam) {
    struct Case {
        std::vector<int> previous;
        std::vector<int> current;
        int maxOverlap;
        post::Deduplication expected;
    };
    const Case cases[] = {
        {{1, 7883}, {7883, 9, 10}, 12, {{9, 10}, 1}},          // seam punctuation alone
        {{5, 6, 7}, {6, 7, 8}, 12, {{8}, 2}},                    // exact suffix-prefix overlap
        {{1, 2, 3}, {4, 5}, 12, {{4, 5}, 0}},                    // nothing in common
        {{5, 7883, 4}, {7883, 4, 8}, 12, {{8}, 2}},             // punctuation inside an ordinary overlap
        {{3, 7952}, {7952, 3, 7952, 1}, 12, {{1}, 3}},           // punctuation dropped, then an overlap of 2
        {{1, 2, 3, 4, 5}, {9, 3, 4, 5, 6}, 12, {{6}, 4}},        // bounded run at index 1 of current
        {{5, 6, 7}, {6, 7, 8}, 1, {{8}, 2}},                     // overlap search off, bounded search finds it
        {{}, {7883, 1}, 12, {{7883, 1}, 0}},
    };
    testsupport::CapturingLog log;
    for (const Case& c : cases) {
        const auto result = post::removeDuplicateTokenSequence(c.previous, c.current, c.maxOverlap, 20, logger);
        EXPECT_EQ(result, c.expected) << ::testing::PrintToString(c.previous) << " / " << ::testing::PrintToString(c.current);
    }
    EXPECT_TRUE(log.contains("Found exact suffix-prefix overlap of length 2"));
    EXPECT_TRUE(log.contains("Found duplicate sequence length=3 at currStart=1 (boundarySearch=20)"));
}

TEST(TokenPostProcessing, BoundedRemovalSearchesOnlyTheLastFifteenPreviousTokens) {
    std::vector<int> previous{40, 41};
    for (int i = 0; i < 15; ++i) previous.push_back(100 + i);
    EXPECT_EQ(post::removeDuplicateTokenSequence(previous, std::vector{0, 40, 41}, 2, 20, logger).removedCount, 0);
    EXPECT_EQ(post::removeDuplicateTokenSequence(previous, std::vector{0, 101, 102}, 2, 20, logger), (post::Deduplication{{}, 3}));
    EXPECT_EQ(post::removeDuplicateTokenSequence(previous, std::vector{0, 101, 102}, 2, 1, logger).removedCount, 0)
        << "the run must start within the boundary search";
}
