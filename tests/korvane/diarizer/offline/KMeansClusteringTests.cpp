#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/diarizer/offline/clustering/KMeansClustering.h"
#include "support/CapturingLog.h"
#include "support/SignpostRecorder.h"

using korvane::KMeansClustering;
using SeededRNG = korvane::KMeansClustering::SeededRNG;

namespace {

using Rows = std::vector<std::vector<double>>;

// Unit vector i of n dimensions.
std::vector<double> basis(std::size_t i, std::size_t n) {
    std::vector<double> v(n, 0.0);
    v[i] = 1;
    return v;
}

}  // namespace

TEST(KMeansClustering, SeededDrawsAreExact) {
    SeededRNG zero(0);
    EXPECT_EQ(zero.next(), 1442695040888963407u);
    EXPECT_EQ(zero.next(), 1876011003808476466u);
    // 1442695040888963407 · 2 has a high half of 0.
    EXPECT_EQ(SeededRNG(0).next(2), 0u);

    // The first draw's low half falls below (2^64 − u) mod u, so a second draw decides.
    SeededRNG rejecting(1);
    EXPECT_EQ(rejecting.next((std::uint64_t{1} << 63) + 1), 5980059904114414855u);
    EXPECT_EQ(rejecting.state(), 11960119808228829710u);
    // From the state whose next draw is 0: 0 · 3 is rejected too, and the draw after it (from state 0) decides.
    SeededRNG zeroDraw(11066951453180645397u);
    EXPECT_EQ(zeroDraw.next(3), 0u);
    EXPECT_EQ(zeroDraw.state(), 1442695040888963407u);
}

TEST(KMeansClustering, InitialCentroidsFollowTheSeededShuffle) {
    // Without iterations the result is n zeros and the first k shuffled (normalised) embeddings.
    Rows embeddings;
    for (std::size_t i = 0; i < 6; ++i) embeddings.push_back(basis(i, 6));
    embeddings[4] = {0, 0, 0, 0, 2, 0};  // normalised before it becomes a centroid
    const auto result = KMeansClustering::clusterWithCentroids(embeddings, 5, 0, 42);
    EXPECT_EQ(result.clusters, std::vector<int>(6, 0));
    // Seed 42 shuffles 0 ... 5 into 3, 2, 0, 4, 5, 1.
    EXPECT_EQ(result.centroids, (Rows{basis(3, 6), basis(2, 6), basis(0, 6), basis(4, 6), basis(5, 6)}));
    EXPECT_EQ(KMeansClustering::clusterWithCentroids(embeddings, 5, 0, 42).centroids, result.centroids);

    // Shuffling [0, 1] from state 0 keeps the order.
    EXPECT_EQ(KMeansClustering::clusterWithCentroids({{1, 0}, {0, 1}}, 1, 0, 0).centroids, (Rows{{1, 0}}));
}

TEST(KMeansClustering, DegenerateInputs) {
    struct Case {
        const char* what;
        Rows embeddings;
        int numClusters;
        std::vector<int> clusters;
        Rows centroids;
    };
    const Case cases[] = {
        {"no embeddings", {}, 2, {}, {}},
        {"empty embeddings", {{}, {}}, 1, {0, 0}, {}},
        {"no clusters", {{1, 0}, {0, 1}}, 0, {0, 0}, {}},
        {"negative cluster count", {{1, 0}, {0, 1}}, -2, {0, 0}, {}},
        {"as many clusters as embeddings: unnormalised",
         {{3, 0}, {0, 2}, {1, 1}, {5, 5}, {0, 0}},
         5,
         {0, 1, 2, 3, 4},
         {{3, 0}, {0, 2}, {1, 1}, {5, 5}, {0, 0}}},
        {"more clusters than embeddings", {{3, 0}, {0, 2}}, 9, {0, 1}, {{3, 0}, {0, 2}}},
        // No two rows differ: everything goes to centroid 0 and nothing can be reseeded.
        {"identical embeddings", {{0, 2}, {0, 2}, {0, 2}, {0, 2}}, 2, {0, 0, 0, 0}, {{0, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        testsupport::SignpostRecorder signposts;
        const auto result = KMeansClustering::clusterWithCentroids(c.embeddings, c.numClusters, 100, 7);
        EXPECT_EQ(result.clusters, c.clusters) << c.what;
        EXPECT_EQ(result.centroids, c.centroids) << c.what;
        EXPECT_EQ(signposts.events(), (std::vector<std::string>{"begin KMeans Clustering", "end KMeans Clustering"})) << c.what;
    }

    testsupport::CapturingLog log;
    const auto uneven = KMeansClustering::clusterWithCentroids({{1, 0}, {0, 1}, {1}}, 2, 100, 7);
    EXPECT_EQ(uneven.clusters, std::vector<int>(3, 0));
    EXPECT_TRUE(uneven.centroids.empty());
    EXPECT_TRUE(log.contains("Embeddings differ in length (1 and 2); every embedding goes to cluster 0"));
}

TEST(KMeansClustering, InitialCentroidsAreDistinctRows) {
    // Seed 33 shuffles to 1, 2, 0, 3: A, B, then A again, which is passed over for C.
    const std::vector<double> A = {1, 0}, B = {0, 1}, C = {0.6, 0.8};
    EXPECT_EQ(KMeansClustering::clusterWithCentroids({A, A, B, C}, 3, 0, 33).centroids, (Rows{A, B, C}));
    const auto result = KMeansClustering::clusterWithCentroids({A, A, B, C}, 3, 100, 33);
    EXPECT_EQ(result.clusters, (std::vector<int>{0, 0, 1, 2}));
}

TEST(KMeansClustering, EveryClusterKeepsAMemberWhateverTheSeed) {
    // Sets that split cleanly into k groups of repeated embeddings (as speech of few speakers
    // gives): a start on two equal rows once put everything in one cluster at iteration 0.
    const std::vector<double> A = {1, 0, 0}, B = {0, 1, 0}, C = {0, 0, 1}, D = {0.6, 0.8, 0};
    struct Case {
        const char* what;
        Rows embeddings;
        int k;
    };
    const Case cases[] = {
        {"two speakers, one mostly", {A, A, A, A, A, A, A, A, A, B, B}, 2},
        {"two speakers, even", {A, A, A, A, A, B, B, B, B, B}, 2},
        {"three speakers", {A, A, A, A, B, B, B, C, C, C}, 3},
        {"three speakers, two close", {A, A, A, D, D, D, B, B, B, C}, 3},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            const auto result = KMeansClustering::clusterWithCentroids(c.embeddings, c.k, 100, seed);
            std::vector<int> sizes(static_cast<std::size_t>(c.k), 0);
            for (int cluster : result.clusters) ++sizes[static_cast<std::size_t>(cluster)];
            EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 0), 0) << c.what << ", seed " << seed;
            // Equal embeddings share a cluster.
            for (std::size_t i = 1; i < c.embeddings.size(); ++i) {
                if (c.embeddings[i] == c.embeddings[i - 1]) {
                    EXPECT_EQ(result.clusters[i], result.clusters[i - 1]) << c.what << ", seed " << seed;
                }
            }
        }
    }
}

TEST(KMeansClustering, SeparatesGroupsAndTakesUnseededRunsFromTheSeedSource) {
    Rows embeddings;
    for (int i = 0; i < 12; ++i) {
        const double wobble = 0.01 * (i % 4);
        embeddings.push_back(i % 3 == 0   ? std::vector<double>{1, wobble, 0}
                             : i % 3 == 1 ? std::vector<double>{wobble, 1, 0}
                                          : std::vector<double>{0, wobble, 1});
    }
    std::uint64_t calls = 0;
    const auto previous = KMeansClustering::setSeedSource([&calls] { return 1000 + calls++; });
    const auto unseeded = KMeansClustering::clusterWithCentroids(embeddings, 3, 100, std::nullopt);
    KMeansClustering::setSeedSource(previous);
    EXPECT_EQ(calls, 1u);

    const auto seeded = KMeansClustering::clusterWithCentroids(embeddings, 3, 100, 1000);
    EXPECT_EQ(unseeded.clusters, seeded.clusters);
    EXPECT_EQ(unseeded.centroids, seeded.centroids);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(seeded.clusters[i], seeded.clusters[i % 3]) << i;
    EXPECT_NE(seeded.clusters[0], seeded.clusters[1]);
    EXPECT_NE(seeded.clusters[1], seeded.clusters[2]);
    EXPECT_NE(seeded.clusters[0], seeded.clusters[2]);

    // The default source is the system's.
    EXPECT_NE(KMeansClustering::systemRandomSeed(), KMeansClustering::systemRandomSeed());
}
