#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "korvane/shared/MultiArray+Values.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"
#include "support/ml/TinyBundle.h"

namespace {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

constexpr float inf = std::numeric_limits<float>::infinity();

TEST(MultiArrayValues, CopiesReadSourcesThroughTheirStrides) {
    // A [2, 2] float32 view with a padded row: storage 1 2 _ 3 4 _.
    MultiArray padded({2, 2}, MultiArrayDataType::float32, {3, 1});
    for (std::size_t i = 0; i < 4; ++i) padded.setValue(i, static_cast<double>(i + 1));
    EXPECT_EQ(korvane::readFloats(padded), (std::vector<float>{1, 2, 3, 4}));

    const MultiArray half = korvane::float16Array({4}, padded);
    EXPECT_EQ(half.dataType(), MultiArrayDataType::float16);
    EXPECT_EQ(half.shape(), (MultiArray::Shape{4}));
    EXPECT_EQ(testsupport::elements(half), (std::vector<double>{1, 2, 3, 4}));

    const MultiArray wide = testsupport::makeArray({3}, {0.1, -2.5, 1e40}, MultiArrayDataType::float64);
    EXPECT_EQ(korvane::readFloats(wide), (std::vector<float>{0.1f, -2.5f, inf}));
    EXPECT_EQ(testsupport::elements(korvane::float32Array({1, 3}, wide)), (std::vector<double>{0.1f, -2.5, inf}));
    EXPECT_EQ(testsupport::elements(korvane::float16Array({}, korvane::float32Array({}, std::vector<float>{0.1f}))),
              (std::vector<double>{platform::dsp::roundedToHalf(0.1f)}));

    EXPECT_TRUE(korvane::readFloats(MultiArray({0, 4}, MultiArrayDataType::float16)).empty());
    EXPECT_THROW(korvane::int32Array({1, 3}, std::vector<std::int32_t>{1, 2}), platform::ml::ModelError);
    EXPECT_THROW(korvane::float16Array({3}, padded), platform::ml::ModelError);
}

}  // namespace
