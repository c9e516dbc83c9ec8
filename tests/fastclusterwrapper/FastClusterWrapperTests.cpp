#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "fastclusterwrapper/FastClusterWrapper.h"
#include "fastclusterwrapper/binary_min_heap.h"

// The allocation-failure case asks for more memory than the machine has; under the address
// sanitizer that must come back as a failed allocation rather than a report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using Rows = std::vector<std::vector<double>>;

constexpr double sentinel = -7.25;

struct Linkage {
    std::uint32_t status;
    std::vector<double> Z;
};

Linkage linkage(const std::vector<double>& X, std::uint64_t n, std::uint64_t dim) {
    Linkage result{0, std::vector<double>(n > 1 ? 4 * n - 4 : 1, sentinel)};
    result.status = fastcluster_compute_centroid_linkage(X.data(), n, dim, result.Z.data(), result.Z.size());
    return result;
}

Linkage linkage(const Rows& points) {
    std::vector<double> X;
    for (const auto& p : points) X.insert(X.end(), p.begin(), p.end());
    return linkage(X, points.size(), points.empty() ? 0 : points[0].size());
}

bool untouched(const std::vector<double>& Z) {
    for (double v : Z) {
        if (v != sentinel) return false;
    }
    return true;
}

double fusedSquaredDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double d = a[k] - b[k];
        sum = std::fma(d, d, sum);
    }
    return sum;
}

// Centroid linkage by repeatedly merging the closest pair of clusters, with the same arithmetic.
// Without equal distances that is the only possible merge order.
std::vector<double> closestPairLinkage(const Rows& points) {
    const std::size_t n = points.size();
    Rows vectors = points;
    std::vector<double> counts(n, 1);
    std::vector<bool> active(n, true);
    std::vector<std::vector<double>> D(2 * n, std::vector<double>(2 * n));
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < a; ++b) D[a][b] = fusedSquaredDistance(points[a], points[b]);
    }
    std::vector<double> Z;
    for (std::size_t s = 0; s + 1 < n; ++s) {
        std::size_t x = 0, y = 0;
        // The first pair, then only strictly closer ones (infinite distances included).
        double best = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t a = 0; a < vectors.size(); ++a) {
            for (std::size_t b = 0; b < a; ++b) {
                if (active[a] && active[b] && !(D[a][b] >= best)) best = D[a][b], x = a, y = b;
            }
        }
        // The larger id is the one whose product is fused.
        std::vector<double> centroid(points[0].size());
        for (std::size_t k = 0; k < centroid.size(); ++k) {
            centroid[k] = std::fma(vectors[x][k], counts[x], vectors[y][k] * counts[y]) / (counts[x] + counts[y]);
        }
        Z.insert(Z.end(), {double(y), double(x), std::sqrt(best), counts[x] + counts[y]});
        active[x] = active[y] = false;
        vectors.push_back(centroid);
        counts.push_back(counts[x] + counts[y]);
        active.push_back(true);
        const std::size_t j = vectors.size() - 1;
        for (std::size_t b = 0; b < j; ++b) {
            if (active[b]) D[j][b] = fusedSquaredDistance(centroid, vectors[b]);
        }
    }
    return Z;
}

// The heap algorithm with plain scans in id order over plain vectors: what the packed, pruned
// scans must reproduce when many distances are equal.
std::vector<double> plainScanLinkage(const Rows& points) {
    const std::size_t n = points.size();
    Rows vectors = points;
    vectors.resize(2 * n - 1);
    std::vector<double> counts(2 * n - 1, 1), distance(2 * n - 1);
    std::vector<std::size_t> nearest(2 * n - 1), heapNodes, positions(2 * n - 1);
    std::vector<bool> active(2 * n - 1, false);
    const auto scan = [&](std::size_t node, std::size_t limit) {
        bool found = false;
        for (std::size_t other = 0; other < limit; ++other) {
            if (!active[other]) continue;
            const double d = fusedSquaredDistance(vectors[node], vectors[other]);
            if (!found || d < distance[node]) distance[node] = d, nearest[node] = other, found = true;
        }
    };
    for (std::size_t i = 0; i < n; ++i) active[i] = true;
    for (std::size_t i = 1; i < n; ++i) scan(i, i), heapNodes.push_back(i);
    fastcluster::binary_min_heap heap(heapNodes.data(), positions.data(), distance.data(), n - 1);
    std::size_t head = 0;
    std::vector<double> Z;
    for (std::size_t s = 0; s + 1 < n; ++s) {
        const std::size_t j = n + s;
        std::size_t x = heap.top();
        while (!active[nearest[x]]) scan(x, x), heap.siftDownTop(), x = heap.top();
        const std::size_t y = nearest[x];
        Z.insert(Z.end(), {double(y), double(x), std::sqrt(distance[x]), counts[x] + counts[y]});
        active[x] = active[y] = false;
        if (s + 2 == n) break;
        const bool headMerged = y == head;
        while (!active[head]) ++head;
        vectors[j].resize(points[0].size());
        for (std::size_t k = 0; k < vectors[j].size(); ++k) {
            vectors[j][k] = std::fma(vectors[x][k], counts[x], vectors[y][k] * counts[y]) / (counts[x] + counts[y]);
        }
        counts[j] = counts[x] + counts[y];
        active[j] = true;
        scan(j, j);
        heap.remove(headMerged ? head : y);
        heap.replace(x, j, distance[j]);
    }
    return Z;
}

}  // namespace

TEST(CentroidLinkage, StatusTableInItsOrderLeavesZUntouched) {
    const std::vector<double> X(8, 0.5);
    std::vector<double> Z(16, sentinel);
    const std::uint64_t big = std::uint64_t{1} << 31;
    struct Case {
        const char* what;
        const double* X;
        std::uint64_t n, dim;
        double* Z;
        std::uint64_t zLen;
        std::uint32_t status;
    };
    const Case cases[] = {
        {"null X before n = 0", nullptr, 0, 2, Z.data(), 16, 1},
        {"null Z", X.data(), 4, 2, nullptr, 16, 1},
        {"n = 0", X.data(), 0, 2, Z.data(), 16, 0},
        {"dim = 0 before n = 1", X.data(), 1, 0, Z.data(), 16, 1},
        {"n = 2^31", X.data(), big, 2, Z.data(), 16, 2},
        {"dim = 2^31 before n = 1", X.data(), 1, big, Z.data(), 16, 2},
        {"centroid store beyond the address range", X.data(), big - 1, big - 1, Z.data(), ~std::uint64_t{0}, 2},
        {"too large before zLen", X.data(), big, 2, Z.data(), 0, 2},
        {"zLen 15 for n = 5", X.data(), 5, 1, Z.data(), 15, 3},
        {"n = 1", X.data(), 1, 8, Z.data(), 0, 0},
        // 2^53 bytes of centroids: more than any machine has, so the allocation fails before X is read.
        {"allocation failure", X.data(), std::uint64_t{1} << 20, std::uint64_t{1} << 30, Z.data(), ~std::uint64_t{0}, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fastcluster_compute_centroid_linkage(c.X, c.n, c.dim, c.Z, c.zLen), c.status) << c.what;
        EXPECT_TRUE(untouched(Z)) << c.what;
    }
    // zLen = 4n - 4 is enough: five points on a line merge 0 + 1 first.
    std::vector<double> line = {0, 1, 3, 6, 10};
    EXPECT_EQ(fastcluster_compute_centroid_linkage(line.data(), 5, 1, Z.data(), 16), 0u);
    EXPECT_EQ(std::vector<double>(Z.begin(), Z.begin() + 4), (std::vector<double>{0, 1, 1, 2}));
}

TEST(CentroidLinkage, ANaNDistanceFailsWithStatusFiveAndWritesNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN anywhere (also in the last row or coordinate), and infinities that meet as inf − inf.
    const Rows inputs[] = {{{nan, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}, {3, nan}}, {{inf, 0}, {inf, 1}, {2, 2}}};
    for (const auto& points : inputs) {
        const Linkage result = linkage(points);
        EXPECT_EQ(result.status, 5u);
        EXPECT_TRUE(untouched(result.Z));
    }
    // A single infinity only makes distances infinite: the linkage completes.
    const Linkage result = linkage(Rows{{0, 0}, {1, 0}, {inf, 0}});
    ASSERT_EQ(result.status, 0u);
    EXPECT_EQ(result.Z, (std::vector<double>{0, 1, 1, 2, 2, 3, inf, 3}));
}

TEST(CentroidLinkage, MergeRowsWithTiesAndInversions) {
    struct Case {
        const char* what;
        Rows points;
        std::vector<double> Z;
    };
    const Case cases[] = {
        {"two points", {{0, 0}, {3, 4}}, {0, 1, 5, 2}},
        // Every tie goes to the smallest ids.
        {"unit square corner by corner", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 1, 2, 2, 3, 1, 2, 4, 5, 1, 4}},
        {"evenly spaced line", {{0}, {1}, {2}, {3}}, {0, 1, 1, 2, 2, 3, 1, 2, 4, 5, 2, 4}},
        {"two close, one far", {{0, 0}, {0, 0.5}, {10, 10}}, {0, 1, 0.5, 2, 2, 3, std::sqrt(fusedSquaredDistance({10, 10}, {0, 0.25})), 3}},
        // The centroid of 0 and 1 is nearer to 2 than 0 was to 1: the second row is lower.
        {"inversion", {{0, 0}, {2, 0}, {1, 1.75}}, {0, 1, 2, 2, 2, 3, 1.75, 3}},
        {"identical points", {{1, 1}, {1, 1}, {1, 1}}, {0, 1, 0, 2, 2, 3, 0, 3}},
    };
    for (const Case& c : cases) {
        const Linkage result = linkage(c.points);
        ASSERT_EQ(result.status, 0u) << c.what;
        EXPECT_EQ(result.Z, c.Z) << c.what;
    }
}

TEST(CentroidLinkage, MatchesClosestPairMergingBitForBit) {
    // With distinct distances the heap's merges are the closest pairs, distances and all. The
    // large dimension spreads the first pass over several cache chunks, and counts that are not
    // multiples of the panel width leave partial panels. A coordinate near the overflow range
    // turns off the scans that stop early on far panels.
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal;
    for (auto [n, dim, huge] :
         {std::tuple<std::size_t, std::size_t, bool>{37, 3, false}, {150, 1030, false}, {61, 16, false}, {61, 16, true}}) {
        Rows points(n, std::vector<double>(dim));
        for (std::size_t i = 0; i < n; ++i) {
            // A few groups, so merges alternate between growing clusters and fresh rows.
            const double offset = static_cast<double>(i % 4) * 3;
            for (double& v : points[i]) v = offset + normal(random);
        }
        if (huge) points[n / 2][0] = 1e300;
        const Linkage result = linkage(points);
        ASSERT_EQ(result.status, 0u);
        EXPECT_EQ(result.Z, closestPairLinkage(points)) << n << " x " << dim;
    }
}

TEST(CentroidLinkage, ManyEqualDistancesMergeAsPlainScansInIdOrderDo) {
    // Integer grids: most distances tie with many others, so the smallest-id rules decide.
    Rows square, cube;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 12; ++b) square.push_back({double(a), double(b)});
    }
    for (int i = 0; i < 243; ++i) {
        std::vector<double> point;
        for (int k = 0, v = i; k < 5; ++k, v /= 3) point.push_back(v % 3);
        cube.push_back(point);
    }
    // Binary vectors longer than the leading terms that every scan measures: ties reach the
    // scans that skip far panels.
    Rows binary(200, std::vector<double>(40));
    std::mt19937_64 random(5);
    for (auto& point : binary) {
        for (double& v : point) v = double(random() % 2);
    }
    for (const Rows& points : {square, cube, binary}) {
        const Linkage result = linkage(points);
        ASSERT_EQ(result.status, 0u);
        EXPECT_EQ(result.Z, plainScanLinkage(points)) << points.size();
    }
}
