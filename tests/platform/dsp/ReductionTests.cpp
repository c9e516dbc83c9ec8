#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/dsp/Reduction.h"

namespace dsp = platform::dsp;

namespace {
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(Reduction, SumsCoverTheVectorBodyAndTheTail) {
    // Small integers add up exactly in any order.
    std::vector<float> a(37);
    for (int i = 0; i < 37; ++i) a[i] = static_cast<float>(i % 5) - 2.0f;
    std::vector<float> b(37);
    for (int i = 0; i < 37; ++i) b[i] = static_cast<float>(i % 3);
    float total = 0, products = 0, squares = 0;
    double exponentials = 0;
    for (int i = 0; i < 37; ++i) {
        total += a[i];
        products += a[i] * b[i];
        squares += a[i] * a[i];
    }
    EXPECT_EQ(dsp::sum(a.data(), a.size()), total);
    EXPECT_EQ(dsp::dot(a.data(), b.data(), a.size()), products);
    EXPECT_EQ(dsp::sumOfSquares(a.data(), a.size()), squares);
    EXPECT_EQ(dsp::sum(a.data(), 0), 0.0f);
    EXPECT_EQ(dsp::dot(a.data(), b.data(), 0), 0.0f);
    EXPECT_EQ(dsp::sumOfSquares(a.data(), 0), 0.0f);

    std::vector<float> logs(37, std::log(2.0f));
    EXPECT_NEAR(dsp::sumOfShiftedExponentials(logs.data(), std::log(2.0f), logs.size()), 37.0f, 1e-5f);
    for (int i = 0; i < 37; ++i) exponentials += std::exp(double(a[i]) - 1.0);
    EXPECT_NEAR(dsp::sumOfShiftedExponentials(a.data(), 1.0f, a.size()), exponentials, 1e-6 * exponentials);
    EXPECT_EQ(dsp::sumOfShiftedExponentials(a.data(), 0.0f, 0), 0.0f);
}

TEST(Reduction, MaximumReportsNaNAndIsNegativeInfinityWhenEmpty) {
    std::vector<float> a = {-3, 7, 2, -inf, 6, 1, 0, 5, 4};
    EXPECT_EQ(dsp::maximum(a.data(), a.size()), 7.0f);
    EXPECT_EQ(dsp::maximum(a.data(), 0), -inf);
    a[8] = notANumber;
    EXPECT_TRUE(std::isnan(dsp::maximum(a.data(), a.size())));
    a[0] = notANumber;
    a[8] = 4;
    EXPECT_TRUE(std::isnan(dsp::maximum(a.data(), a.size())));
}
