#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "korvane/diarizer/offline/utils/VDSPOperations.h"

using korvane::VDSPOperations;

namespace {
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(VDSPOperations, L2NormalizeScalesToUnitLength) {
    EXPECT_EQ(VDSPOperations::l2Normalize(std::vector<float>{3, 4}), (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(VDSPOperations::l2Normalize(std::vector<float>{0, 0}), (std::vector<float>{0, 0}));
    EXPECT_TRUE(VDSPOperations::l2Normalize(std::vector<float>{}).empty());
    // Below the floor of 1e-12 the vector is scaled by 1e12, not to unit length.
    EXPECT_FLOAT_EQ(VDSPOperations::l2Normalize(std::vector<float>{1e-13f, 0})[0], 1e-13f * (1.0f / 1e-12f));
    for (float x : VDSPOperations::l2Normalize(std::vector<float>{1, notANumber, 2})) EXPECT_TRUE(std::isnan(x));

    // A long vector, against double-precision arithmetic.
    std::vector<float> v(256);
    double squares = 0;
    for (int i = 0; i < 256; ++i) v[i] = std::sin(static_cast<float>(i)) * 3.0f, squares += double(v[i]) * v[i];
    const auto unit = VDSPOperations::l2Normalize(v);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(unit[i], v[i] / std::sqrt(squares), 1e-6) << i;
}

TEST(VDSPOperations, LogSumExpIsStableAndPropagatesNaN) {
    EXPECT_FLOAT_EQ(VDSPOperations::logSumExp(std::vector<float>{0, 0}), std::log(2.0f));
    EXPECT_EQ(VDSPOperations::logSumExp(std::vector<float>{}), -inf);
    EXPECT_FLOAT_EQ(VDSPOperations::logSumExp(std::vector<float>{1000, 1000}), 1000 + std::log(2.0f));
    EXPECT_FLOAT_EQ(VDSPOperations::logSumExp(std::vector<float>{-1000, -1000}), -1000 + std::log(2.0f));
    EXPECT_EQ(VDSPOperations::logSumExp(std::vector<float>{-5}), -5.0f);
    EXPECT_EQ(VDSPOperations::logSumExp(std::vector<float>{-inf, 0}), 0.0f);
    for (const auto& v : {std::vector<float>{0, notANumber}, std::vector<float>{notANumber, 3}, std::vector<float>{inf, 0},
                          std::vector<float>{-inf, -inf}}) {
        EXPECT_TRUE(std::isnan(VDSPOperations::logSumExp(v))) << v[0] << ", " << v[1];
    }

    // Seven powerset classes, against double precision.
    const std::vector<float> logits = {-2.5f, 0.3f, -7.0f, 1.25f, -0.5f, -30.0f, 0.0f};
    double sum = 0;
    for (float x : logits) sum += std::exp(double(x));
    EXPECT_NEAR(VDSPOperations::logSumExp(logits), std::log(sum), 1e-6);
}
