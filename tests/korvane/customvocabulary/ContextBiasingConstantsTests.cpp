#include <gtest/gtest.h>

#include <type_traits>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"

namespace constants = korvane::ContextBiasingConstants;

// Scores and similarities compare in single precision; only the margin is a double.
static_assert(std::is_same_v<decltype(constants::defaultMinSimilarity), const float>);
static_assert(std::is_same_v<decltype(constants::stopwordSpanSimilarity), const float>);
static_assert(std::is_same_v<decltype(constants::defaultMarginSeconds), const double>);
static_assert(std::is_same_v<decltype(constants::wildcardTokenId), const std::int64_t>);

TEST(ContextBiasingConstantsTest, VocabularySizeChoosesTheRescoringPair) {
    struct Row {
        int terms;
        constants::VocabSizeConfig expected;
    };
    const Row rows[] = {{-1, {0.5f, 3.0f}}, {0, {0.5f, 3.0f}}, {10, {0.5f, 3.0f}}, {11, {0.6f, 2.5f}}, {100000, {0.6f, 2.5f}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.terms);
        EXPECT_EQ(constants::rescorerConfig(row.terms), row.expected);
    }
}
