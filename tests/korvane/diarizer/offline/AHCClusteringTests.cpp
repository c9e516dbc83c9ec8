#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korvane/diarizer/offline/clustering/AHCClustering.h"
#include "support/CapturingLog.h"
#include "support/SignpostRecorder.h"

using korvane::AHCClustering;

namespace {

using Rows = std::vector<std::vector<double>>;

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A unit vector at this cosine to (1, 0).
std::vector<double> atCosine(double cosine, double length = 1) {
    return {cosine * length, std::sqrt(1 - cosine * cosine) * length};
}

// Three unit vectors around a circle of radius 0.6: 0 and 1 are the closest pair (1.012 apart),
// and their centroid lies only 0.922 from 2, so the root merges lower than its left child.
Rows invertingTriangle() {
    Rows rows;
    for (double degrees : {0.0, 115.0, 240.0}) {
        const double a = degrees * std::acos(-1.0) / 180;
        rows.push_back({0.6 * std::cos(a), 0.6 * std::sin(a), 0.8});
    }
    return rows;
}

}  // namespace

TEST(AHCClustering, CutsAtTheDistanceOfTheCosineThreshold) {
    struct Case {
        const char* what;
        Rows embeddings;
        double threshold;
        std::vector<int> ids;
        std::optional<std::string> log;
    };
    const Case cases[] = {
        {"two directions", {{1, 0}, {0, 1}, {1, 0}}, 0.6, {0, 1, 0}, std::nullopt},
        {"cosine above the threshold, any length", {{2, 0}, atCosine(0.62, 3)}, 0.6, {0, 0}, std::nullopt},
        {"cosine below the threshold", {{1, 0}, atCosine(0.58)}, 0.6, {0, 1}, std::nullopt},
        {"1: identical directions only", {{1, 0}, {2, 0}, {1, 1e-9}}, 1.0, {0, 0, 1}, std::nullopt},
        {"above 1: the same, logged",
         {{1, 0}, {2, 0}, {1, 1e-9}},
         1.5,
         {0, 0, 1},
         "Clustering threshold 1.5 outside cosine range; clamping to [-1, 1]"},
        {"NaN: everything merges", {{1, 0}, {-1, 0}, {0, 1}}, notANumber, {0, 0, 0}, std::nullopt},
        {"below -1: distance 2, opposite vectors merge",
         {{1, 0}, {-1, 0}},
         -3,
         {0, 0},
         "Clustering threshold -3.0 outside cosine range; clamping to [-1, 1]"},
        {"just above -1: opposite vectors stay apart", {{1, 0}, {-1, 0}}, -0.99, {0, 1}, std::nullopt},
        // The root (0.922) is below 1.0 while its left child (1.012) is above: one cluster.
        {"inversion below the cut", invertingTriangle(), 0.5, {0, 0, 0}, std::nullopt},
        {"inversion above the cut", invertingTriangle(), 0.6, {0, 1, 2}, std::nullopt},
        {"zero rows stay zero and group together", {{0, 0}, {1, 0}, {0, 0}}, 0.6, {0, 1, 0}, std::nullopt},
        // Ids follow first appearance, whatever the dendrogram walk met first.
        {"renumbered by first appearance", {{0, 1}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}}, 0.6, {0, 1, 0, 0, 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        testsupport::CapturingLog log;
        EXPECT_EQ(AHCClustering().cluster(c.embeddings, c.threshold), c.ids) << c.what;
        if (c.log) {
            ASSERT_EQ(log.entries().size(), 1u) << c.what;
            EXPECT_EQ(log.entries()[0].message, *c.log);
            EXPECT_EQ(log.entries()[0].type, platform::log::OsLogType::debug);
            EXPECT_EQ(log.entries()[0].category, "OfflineAHC");
        } else {
            EXPECT_TRUE(log.entries().empty()) << c.what << ": " << log.entries()[0].message;
        }
    }
}

TEST(AHCClustering, DegenerateInputFallsBackAndEndsItsInterval) {
    struct Case {
        const char* what;
        Rows embeddings;
        std::vector<int> ids;
        std::optional<std::string> error;
        bool interval;
    };
    const Case cases[] = {
        {"nothing", {}, {}, std::nullopt, false},
        {"empty embeddings", {{}, {}, {}}, {0, 0, 0}, std::nullopt, false},
        {"one embedding", {{3, 4}}, {0}, std::nullopt, false},
        {"a NaN fails the linkage", {{1, 0}, {notANumber, 0}, {1, 0}}, {0, 1, 2}, "fastcluster failed with status 5", true},
        {"an infinity turns into NaN",
         {{1, 0}, {1, std::numeric_limits<double>::infinity()}},
         {0, 1},
         "fastcluster failed with status 5",
         true},
        {"a shorter row",
         {{1, 0}, {1, 0}, {1}},
         {0, 1, 2},
         "Embedding 2 has 1 values, expected 2; every embedding stays its own cluster",
         true},
        {"a longer row", {{1, 0}, {1, 0, 0}}, {0, 1}, "Embedding 1 has 3 values, expected 2; every embedding stays its own cluster", true},
    };
    for (const Case& c : cases) {
        testsupport::CapturingLog log;
        testsupport::SignpostRecorder signposts;
        EXPECT_EQ(AHCClustering().cluster(c.embeddings, 0.6), c.ids) << c.what;
        if (c.error) {
            ASSERT_EQ(log.entries().size(), 1u) << c.what;
            EXPECT_EQ(log.entries()[0].message, *c.error);
            EXPECT_EQ(log.entries()[0].type, platform::log::OsLogType::error);
        } else {
            EXPECT_TRUE(log.entries().empty()) << c.what;
        }
        const std::vector<std::string> expected = c.interval ? std::vector<std::string>{"begin Agglomerative Hierarchical Clustering",
                                                                                        "end Agglomerative Hierarchical Clustering"}
                                                             : std::vector<std::string>{};
        EXPECT_EQ(signposts.events(), expected) << c.what;
        for (const auto& subsystem : signposts.subsystems()) EXPECT_EQ(subsystem, "com.korvane.diarization");
    }
}
