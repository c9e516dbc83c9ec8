#include <gtest/gtest.h>

#include <vector>

#include "fastclusterwrapper/CentroidDissimilarity.h"

TEST(CentroidDissimilarity, AScanThatSkipsFarPanelsKeepsTiesOnTheBound) {
    // Node 16 (all zeros) against nodes 0 ..< 16 in two panels. Node 8 is 1 away through a late
    // term, so its panel starts closest and sets the bound; node 0 is 1 away through its first
    // term, so its partial sums sit exactly on the bound from the start. Equal distances go to the
    // smaller id: node 0. The other nodes lie 10 away.
    constexpr std::size_t n = 17, dim = 64;
    std::vector<double> X(n * dim, 0.0);
    for (std::size_t i = 1; i < 16; ++i) X[i * dim] = 10;
    X[0 * dim + 0] = 1;
    X[8 * dim + 0] = 0;
    X[8 * dim + 50] = 1;
    fastcluster::CentroidDissimilarity nodes(X.data(), n, dim);
    std::size_t nearest = 99;
    double distance = -1;
    ASSERT_TRUE(nodes.nearestBelow(16, 16, nearest, distance));
    EXPECT_EQ(nearest, 0u);
    EXPECT_EQ(distance, 1.0);
    // Below node 8 only the first panel counts.
    ASSERT_TRUE(nodes.nearestBelow(16, 8, nearest, distance));
    EXPECT_EQ(nearest, 0u);
}
