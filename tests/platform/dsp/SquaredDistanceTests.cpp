#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/dsp/SquaredDistance.h"

namespace dsp = platform::dsp;

namespace {

constexpr std::size_t lanes = dsp::distancePanelLanes;

// Bits, so that -0.0, NaN payloads and the last ulp all count.
std::uint64_t bits(double value) {
    std::uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

}  // namespace

TEST(SquaredDistance, EveryKernelGivesTheFusedIndexOrderSumsBitForBit) {
    // Sizes cover each kernel's full register tiles and every remainder; dim 37 is odd.
    constexpr std::size_t dim = 37, maxRows = 9, maxPanels = 13;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-3, 3);
    std::vector<double> rows(maxRows * dim), panels(maxPanels * dim * lanes);
    for (double& v : rows) v = uniform(random);
    for (double& v : panels) v = uniform(random);

    // The rounding of fma(d, d, sum) differs from d · d + sum in about half of these sums.
    std::vector<double> expected(maxRows * maxPanels * lanes);
    std::size_t differsFromUnfused = 0;
    for (std::size_t r = 0; r < maxRows; ++r) {
        for (std::size_t p = 0; p < maxPanels; ++p) {
            for (std::size_t l = 0; l < lanes; ++l) {
                double fused = 0, unfused = 0;
                for (std::size_t k = 0; k < dim; ++k) {
                    const double d = rows[r * dim + k] - panels[p * dim * lanes + k * lanes + l];
                    fused = std::fma(d, d, fused);
                    unfused = d * d + unfused;
                }
                expected[r * maxPanels * lanes + p * lanes + l] = fused;
                differsFromUnfused += fused != unfused;
            }
        }
    }
    ASSERT_GT(differsFromUnfused, 100u);

    for (auto kernel : {dsp::DistanceKernel::scalar, dsp::DistanceKernel::avx2, dsp::DistanceKernel::avx512}) {
        if (!dsp::isSupported(kernel)) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        for (std::size_t rowCount : {1u, 3u, 4u, 5u, 9u}) {
            for (std::size_t panelCount : {1u, 4u, 7u, 8u, 13u}) {
                const std::size_t outStride = maxPanels * lanes + 3;
                std::vector<double> out(rowCount * outStride, -1.0);
                dsp::squaredDistancesToPanels(rows.data(), dim, rowCount, panels.data(), panelCount, dim, out.data(), outStride, kernel);
                for (std::size_t r = 0; r < rowCount; ++r) {
                    for (std::size_t i = 0; i < panelCount * lanes; ++i) {
                        ASSERT_EQ(bits(out[r * outStride + i]), bits(expected[r * maxPanels * lanes + i])) << rowCount << "x" << panelCount;
                    }
                    // Nothing past the measured lanes is written.
                    EXPECT_EQ(out[r * outStride + panelCount * lanes], -1.0);
                }
            }
        }
    }
    EXPECT_TRUE(dsp::isSupported(dsp::bestDistanceKernel()));
}

TEST(SquaredDistance, ContinuedSumsOverListedPanelsEqualTheWholeSums) {
    // Sums continued over ranges that split the terms unevenly equal one pass over all of them;
    // panels off the list are not touched. Leading terms may come from panels of their own.
    constexpr std::size_t dim = 37, panelCount = 13;
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> uniform(-2, 2);
    std::vector<double> row(dim), panels(panelCount * dim * lanes), heads(panelCount * 5 * lanes);
    for (double& v : row) v = uniform(random);
    for (double& v : panels) v = uniform(random);
    for (std::size_t p = 0; p < panelCount; ++p) {
        for (std::size_t i = 0; i < 5 * lanes; ++i) heads[p * 5 * lanes + i] = panels[p * dim * lanes + i];
    }
    std::vector<double> whole(panelCount * lanes);
    dsp::squaredDistancesToPanels(row.data(), dim, 1, panels.data(), panelCount, dim, whole.data(), 0, dsp::DistanceKernel::scalar);

    const std::vector<std::size_t> listed = {12, 0, 3, 4, 5, 6, 7, 8, 9, 11};  // not 1, 2, 10
    for (auto kernel : {dsp::DistanceKernel::scalar, dsp::DistanceKernel::avx2, dsp::DistanceKernel::avx512}) {
        if (!dsp::isSupported(kernel)) continue;
        SCOPED_TRACE(static_cast<int>(kernel));
        std::vector<double> sums(panelCount * lanes, 0.0);
        for (std::size_t p : {1u, 2u, 10u}) std::fill_n(sums.begin() + p * lanes, lanes, -1.0);
        dsp::accumulateSquaredDistances(row.data(), heads.data(), 5, listed.data(), listed.size(), 0, 5, sums.data(), kernel);
        std::size_t kBegin = 5;
        for (std::size_t kEnd : {6u, 20u, 37u}) {
            dsp::accumulateSquaredDistances(row.data(), panels.data(), dim, listed.data(), listed.size(), kBegin, kEnd, sums.data(),
                                            kernel);
            kBegin = kEnd;
        }
        for (std::size_t p = 0; p < panelCount; ++p) {
            const bool isListed = p != 1 && p != 2 && p != 10;
            for (std::size_t l = 0; l < lanes; ++l) {
                EXPECT_EQ(bits(sums[p * lanes + l]), bits(isListed ? whole[p * lanes + l] : -1.0)) << p << "/" << l;
            }
        }
    }
}

TEST(SquaredDistance, WeightedMeanFusesTheFirstProductAndWorksInPlace) {
    // 0.1 · 7 + 0.1 · 5 rounds differently fused and unfused; the stride skips the values in between.
    std::vector<double> a = {0.1, 99, 1e308, 99, -2.5};
    std::vector<double> b = {0.1, 99, 1e308, 99, 4.0};
    std::vector<double> expected(3);
    for (std::size_t k = 0; k < 3; ++k) expected[k] = std::fma(a[2 * k], 7.0, b[2 * k] * 5.0) / 12.0;
    ASSERT_NE(expected[0], (0.1 * 7.0 + 0.1 * 5.0) / 12.0);
    EXPECT_TRUE(std::isinf(expected[1]));  // overflows before the division

    dsp::fusedWeightedMean(a.data(), 7.0, b.data(), 5.0, a.data(), 3, 2);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bits(a[2 * k]), bits(expected[k]));
    EXPECT_EQ(a[1], 99);
    EXPECT_EQ(a[3], 99);
}
