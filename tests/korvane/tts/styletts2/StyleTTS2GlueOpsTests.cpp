#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2DiffusionSchedule.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2GlueOps.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2MultiArray.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2NoiseSource.h"
#include "platform/ml/ModelError.h"
#include "platform/ml/MultiArray.h"
#include "support/ThrownError.h"
#include "support/ml/TinyBundle.h"

namespace {

namespace Glue = korvane::StyleTTS2GlueOps;
using korvane::StyleTTS2Error;
using korvane::StyleTTS2NoiseSource;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double relative) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], std::abs(expected[i]) * relative) << "at " << i;
}

// The values written with six significant digits, as "%.5e" writes them.
std::vector<std::string> sixDigits(const std::vector<double>& values) {
    std::vector<std::string> texts;
    for (double v : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%.5e", v);
        texts.emplace_back(text);
    }
    return texts;
}

TEST(StyleTTS2DiffusionScheduleTest, GivesTheKarrasLevels) {
    using korvane::StyleTTS2DiffusionSchedule::karrasSigmas;
    EXPECT_EQ(sixDigits(karrasSigmas(5, 0.0001, 3.0, 9.0)), sixDigits({3.0, 0.557915, 0.0703622, 0.00475782, 0.0001, 0.0}));
    const auto two = karrasSigmas(2, 0.0001, 3.0, 9.0);
    expectNear(two, {3.0, 0.0001, 0.0}, 1e-12);
    EXPECT_EQ(two.back(), 0.0);
    for (std::int64_t steps : std::vector<std::int64_t>{1, 0, -3, std::int64_t{1} << 40})
        EXPECT_THROW(karrasSigmas(steps, 0.0001, 3.0, 9.0), std::invalid_argument) << steps;
}

std::vector<double> draws(StyleTTS2NoiseSource source, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) values.push_back(source.nextGaussian());
    return values;
}

TEST(StyleTTS2NoiseSourceTest, DrawsTheSeededStream) {
    EXPECT_EQ(sixDigits(draws(StyleTTS2NoiseSource(1), 4)), sixDigits({-0.0282497, -0.22792, 0.103091, -0.506204}));
    EXPECT_EQ(sixDigits(draws(StyleTTS2NoiseSource(0), 2)), sixDigits({-0.538383, 0.871572}));
    EXPECT_EQ(draws(StyleTTS2NoiseSource(0), 64), draws(StyleTTS2NoiseSource(0xDEADBEEFCAFEBABEULL), 64));
    EXPECT_EQ(StyleTTS2NoiseSource(0).state, 0xDEADBEEFCAFEBABEULL);
    EXPECT_NE(draws(StyleTTS2NoiseSource(1), 8), draws(StyleTTS2NoiseSource(2), 8));

    StyleTTS2NoiseSource source(7);
    source.nextGaussian();
    EXPECT_EQ(source.state, 7 + 2 * 0x9E3779B97F4A7C15ULL);
}

TEST(StyleTTS2NoiseSourceTest, ArraysDrawLikeSingleValues) {
    StyleTTS2NoiseSource source(42);
    const auto before = source.state;
    EXPECT_TRUE(source.nextGaussianArray(0).empty());
    EXPECT_EQ(source.state, before);

    StyleTTS2NoiseSource copy = source;
    const auto array = source.nextGaussianArray(3);
    const std::vector<float> singles = {copy.nextGaussian(), copy.nextGaussian(), copy.nextGaussian()};
    EXPECT_EQ(array, singles);
    EXPECT_EQ(source.state, copy.state);
    EXPECT_THROW(source.nextGaussianArray(-1), std::invalid_argument);
}

TEST(StyleTTS2NoiseSourceTest, StaysStandardNormalOverManyDraws) {
    StyleTTS2NoiseSource source(123);
    const auto values = source.nextGaussianArray(20000);
    double sum = 0, squares = 0;
    for (float v : values) {
        ASSERT_TRUE(std::isfinite(v));
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    EXPECT_NEAR(sum / values.size(), 0.0, 0.03);
    EXPECT_NEAR(squares / values.size(), 1.0, 0.05);
}

// Logits [1, tokens, classes] of one value per token.
MultiArray logits(const std::vector<std::vector<double>>& rows, MultiArrayDataType type = MultiArrayDataType::float32) {
    std::vector<double> flat;
    for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
    return testsupport::makeArray({1, rows.size(), rows.empty() ? 0 : rows[0].size()}, flat, type);
}

TEST(StyleTTS2GlueOpsTest, RoundsDurationsHalfAwayFromZeroWithAMinimumOfOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> rows = {
        std::vector<double>(5, 0.0),     // 2.5 → 3
        std::vector<double>(5, -100.0),  // 0 → 1
        {0, 0, 0, -100, -100},           // 1.5 → 2
        {100, 100, 100, 100, 100},       // 5
        {0, -100, -100, -100, -100},     // 0.5 → 1
        {nan, 0, 0, 0, 0},               // NaN → 1
        {100, 100, 100, 100, 0.0},       // 4.5 → 5
    };
    const std::vector<std::int64_t> expected = {3, 1, 2, 5, 1, 1, 5};
    EXPECT_EQ(Glue::roundDurations(logits(rows)), expected);
    EXPECT_EQ(Glue::roundDurations(logits(rows, MultiArrayDataType::float16)), expected);
    EXPECT_TRUE(Glue::roundDurations(logits({})).empty());
}

TEST(StyleTTS2GlueOpsTest, RoundsDurationsThroughTheArraysStrides) {
    // [1, 2, 3] with rows 5 elements apart; the padding holds large logits that must not count.
    MultiArray padded({1, 2, 3}, MultiArrayDataType::float32, {10, 5, 1});
    for (std::size_t i = 0; i < 10; ++i) padded.data<float>()[i] = 100.0f;
    for (std::size_t i = 0; i < 6; ++i) padded.setValue(i, i < 3 ? 0.0 : -100.0);
    EXPECT_EQ(Glue::roundDurations(padded), (std::vector<std::int64_t>{2, 1}));
}

TEST(StyleTTS2GlueOpsTest, RefusesLogitsOfAnotherRank) {
    for (const auto& [shape, text] :
         std::vector<std::pair<MultiArray::Shape, std::string>>{{{1, 12}, "[1, 12]"}, {{1, 2, 3, 4}, "[1, 2, 3, 4]"}, {{}, "[]"}}) {
        const auto error = testsupport::thrownError<StyleTTS2Error>(
            [&shape = shape] { Glue::roundDurations(MultiArray(shape, MultiArrayDataType::float32)); });
        EXPECT_EQ(error.description(), "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got " + text);
    }
}

TEST(StyleTTS2GlueOpsTest, BuildsTheHardAlignment) {
    const auto alignment = Glue::buildAlignmentMatrix(std::vector<std::int64_t>{2, 1, 3});
    EXPECT_EQ(alignment.totalFrames, 6);
    EXPECT_EQ(alignment.matrix, (std::vector<float>{1, 1, 0, 0, 0, 0, /**/ 0, 0, 1, 0, 0, 0, /**/ 0, 0, 0, 1, 1, 1}));

    const auto withZero = Glue::buildAlignmentMatrix(std::vector<std::int64_t>{1, 0, 1});
    EXPECT_EQ(withZero.matrix, (std::vector<float>{1, 0, 0, 0, 0, 1}));

    const auto empty = Glue::buildAlignmentMatrix({});
    EXPECT_TRUE(empty.matrix.empty());
    EXPECT_EQ(empty.totalFrames, 0);

    EXPECT_THROW(Glue::buildAlignmentMatrix(std::vector<std::int64_t>{2, -1}), std::invalid_argument);
    EXPECT_THROW(Glue::buildAlignmentMatrix(std::vector<std::int64_t>{std::int64_t{1} << 31}), std::invalid_argument);
    EXPECT_THROW(Glue::buildAlignmentMatrix(std::vector<std::int64_t>{std::int64_t{1} << 30, std::int64_t{1} << 30}),
                 std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTest, ExpandsFeaturesToTheirTokensFrames) {
    // Two channels of three tokens; token durations 2, 1, 3.
    const std::vector<float> features = {1, 2, 3, /**/ -4, 5.5f, 6};
    const auto alignment = Glue::buildAlignmentMatrix(std::vector<std::int64_t>{2, 1, 3});
    EXPECT_EQ(Glue::matmulAligned(features, 2, 3, alignment.matrix, 6), (std::vector<float>{1, 1, 2, 3, 3, 3, /**/ -4, -4, 5.5f, 6, 6, 6}));
    EXPECT_EQ(Glue::matmulAligned({}, 4, 0, {}, 3), std::vector<float>(12, 0.0f));
    EXPECT_TRUE(Glue::matmulAligned({}, 0, 0, {}, 0).empty());

    EXPECT_THROW(Glue::matmulAligned(features, 3, 3, alignment.matrix, 6), std::invalid_argument);
    EXPECT_THROW(Glue::matmulAligned(features, 2, 3, alignment.matrix, 5), std::invalid_argument);
    EXPECT_THROW(Glue::matmulAligned(features, -2, -3, alignment.matrix, 6), std::invalid_argument);
    EXPECT_THROW(Glue::matmulAligned({}, std::int64_t{1} << 32, 0, {}, 0), std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTest, TransposesAndDelaysByOneFrame) {
    EXPECT_EQ(Glue::transposeLast2D(std::vector<float>{1, 2, 3, 4, 5, 6}, 2, 3), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(Glue::transposeLast2D({}, 0, 5).empty());
    EXPECT_THROW(Glue::transposeLast2D(std::vector<float>{1, 2, 3}, 2, 2), std::invalid_argument);
    EXPECT_THROW(Glue::transposeLast2D({}, -1, 0), std::invalid_argument);

    EXPECT_EQ(Glue::hifiganShift(std::vector<float>{1, 2, 3, /**/ 4, 5, 6}, 2, 3), (std::vector<float>{1, 1, 2, /**/ 4, 4, 5}));
    EXPECT_EQ(Glue::hifiganShift(std::vector<float>{7, 8}, 2, 1), (std::vector<float>{7, 8}));
    EXPECT_TRUE(Glue::hifiganShift({}, 0, 0).empty());
    EXPECT_TRUE(Glue::hifiganShift({}, 0, 9).empty());
    EXPECT_THROW(Glue::hifiganShift({}, 2, 0), std::invalid_argument);
    EXPECT_THROW(Glue::hifiganShift(std::vector<float>{1, 2, 3}, 2, 2), std::invalid_argument);
}

TEST(StyleTTS2GlueOpsTest, BlendsTheTwoHalvesWithTheirOwnWeights) {
    std::vector<float> predicted(256), reference(256);
    for (std::size_t i = 0; i < 256; ++i) {
        predicted[i] = static_cast<float>(i) * 4;
        reference[i] = -static_cast<float>(i) * 8;
    }
    auto first = [](const std::vector<float>& v) { return std::vector<float>(v.begin(), v.begin() + 128); };
    auto second = [](const std::vector<float>& v) { return std::vector<float>(v.begin() + 128, v.end()); };

    const auto fromSampler = Glue::blendStyle(predicted, reference, 1, 1);
    EXPECT_EQ(fromSampler.ref128, first(predicted));
    EXPECT_EQ(fromSampler.s128, second(predicted));
    const auto fromReference = Glue::blendStyle(predicted, reference, 0, 0);
    EXPECT_EQ(fromReference.ref128, first(reference));
    EXPECT_EQ(fromReference.s128, second(reference));

    // alpha weighs only the acoustic half, beta only the prosodic half.
    const auto mixed = Glue::blendStyle(predicted, reference, 0.25f, 1);
    EXPECT_EQ(mixed.s128, second(predicted));
    EXPECT_EQ(mixed.ref128[3], 0.25f * 12 + 0.75f * -24);
    const auto prosody = Glue::blendStyle(predicted, reference, 1, 0.75f);
    EXPECT_EQ(prosody.ref128, first(predicted));
    EXPECT_EQ(prosody.s128[0], 0.75f * 512 + 0.25f * -1024);

    EXPECT_THROW(Glue::blendStyle(first(predicted), reference, 0.3f, 0.7f), std::invalid_argument);
    EXPECT_THROW(Glue::blendStyle(predicted, std::vector<float>(257), 0.3f, 0.7f), std::invalid_argument);
}

TEST(StyleTTS2MultiArrayTest, MakesDenseRowMajorArrays) {
    namespace A = korvane::StyleTTS2MultiArray;
    const auto floats = A::makeFloat32(std::vector<float>{1, 2, 3, 4, 5, 6}, {1, 2, 3});
    EXPECT_EQ(floats.dataType(), MultiArrayDataType::float32);
    EXPECT_EQ(floats.value(3), 4.0);  // element (0, 1, 0)
    EXPECT_EQ(A::shape(floats), (std::vector<std::int64_t>{1, 2, 3}));
    const auto ints = A::makeInt32(std::vector<std::int32_t>{-7}, {});
    EXPECT_EQ(ints.dataType(), MultiArrayDataType::int32);
    EXPECT_EQ(korvane::readFloats(ints), std::vector<float>{-7});

    EXPECT_THROW(A::makeFloat32(std::vector<float>{1, 2, 3}, {2, 2}), platform::ml::ModelError);
    EXPECT_THROW(A::makeInt32(std::vector<std::int32_t>{}, {1}), platform::ml::ModelError);
    EXPECT_THROW(A::makeFloat32(std::vector<float>{}, {-1, 0}), platform::ml::ModelError);
}

TEST(StyleTTS2MultiArrayTest, ExtractsEveryElementTypeAsFloats) {
    namespace A = korvane::StyleTTS2MultiArray;
    for (auto type : {MultiArrayDataType::float16, MultiArrayDataType::float32, MultiArrayDataType::float64, MultiArrayDataType::int32})
        EXPECT_EQ(korvane::readFloats(testsupport::makeArray({2, 2}, {3, -2, 0, 65504}, type)), (std::vector<float>{3, -2, 0, 65504}))
            << platform::ml::name(type);
    EXPECT_EQ(korvane::readFloats(testsupport::makeArray({1}, {0.1}, MultiArrayDataType::float16)), std::vector<float>{0.0999755859375f});

    MultiArray padded({2, 2}, MultiArrayDataType::float32, {3, 1});
    for (std::size_t i = 0; i < 6; ++i) padded.data<float>()[i] = 99;
    for (std::size_t i = 0; i < 4; ++i) padded.setValue(i, static_cast<double>(i));
    EXPECT_EQ(korvane::readFloats(padded), (std::vector<float>{0, 1, 2, 3}));
}

}  // namespace
