#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/dsp/Vector.h"

namespace dsp = platform::dsp;

TEST(Vector, ElementWiseRoutinesComputeEachElementExactly) {
    // Long enough for the vectorised body and a scalar tail.
    std::vector<float> a(37), b(37), out(37);
    for (int i = 0; i < 37; ++i) {
        a[i] = 0.1f * static_cast<float>(i) - 1.0f;
        b[i] = 3.0f / static_cast<float>(i + 1);
    }
    dsp::add(a.data(), b.data(), out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] + b[i]);
    dsp::multiply(a.data(), b.data(), out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] * b[i]);
    dsp::scale(a.data(), 0.3f, out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] * 0.3f);
    dsp::divide(a.data(), 3.0f, out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] / 3.0f);
    dsp::scaleAdd(a.data(), -0.97f, b.data(), out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] * -0.97f + b[i]);
    dsp::squaredMagnitudes(a.data(), b.data(), out.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(out[i], a[i] * a[i] + b[i] * b[i]);

    // In place.
    std::vector<float> c = a;
    dsp::add(c.data(), b.data(), c.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(c[i], a[i] + b[i]);
}

TEST(Vector, MaximumMagnitudeSkipsNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v = {0.25f, nan, -0.75f, 0.5f};
    EXPECT_EQ(dsp::maximumMagnitude(v.data(), v.size()), 0.75f);
    std::vector<float> onlyNaN = {nan, nan};
    EXPECT_EQ(dsp::maximumMagnitude(onlyNaN.data(), 2), 0.0f);
    EXPECT_EQ(dsp::maximumMagnitude(nullptr, 0), 0.0f);
}
