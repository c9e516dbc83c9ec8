#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <thread>

#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyDiarizerFeatureProvider.h"

using korvane::ANEMemoryOptimizer;
using korvane::ANEMemoryUtils;
using korvane::DiarizerError;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;
using Kind = ANEMemoryUtils::ANEMemoryError::Kind;

namespace {
template <typename F>
Kind aneError(F&& f) {
    try {
        f();
    } catch (const ANEMemoryUtils::ANEMemoryError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no ANEMemoryError";
    return Kind::allocationFailed;
}
template <typename F>
DiarizerError::Kind diarizerError(F&& f) {
    try {
        f();
    } catch (const DiarizerError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no DiarizerError";
    return DiarizerError::Kind::notInitialized;
}
}  // namespace

TEST(ANEMemoryUtils, PaddedStridesAndAlignedArrays) {
    using S = ANEMemoryUtils::Strides;
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({1, 3, 100}), (S{336, 112, 1}));
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({4, 64}), (S{64, 1}));
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({10}), (S{1}));
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({}), (S{}));
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({1, 640, 1}), (S{10240, 16, 1}));
    EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides({2, 1, 640}), (S{640, 640, 1}));

    auto a = ANEMemoryUtils::createAlignedArray({1, 3, 100}, Type::float32, true);
    EXPECT_EQ(a.strides(), (S{336, 112, 1}));
    EXPECT_EQ(a.availableBytes(), 1344u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.dataPointer()) % 64, 0u);
    auto h = ANEMemoryUtils::createAlignedArray({3}, Type::float16, true);
    EXPECT_EQ(h.availableBytes(), 64u);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(h.data<std::uint16_t>()[i], 0);
    EXPECT_EQ(ANEMemoryUtils::createAlignedArray({2, 160000}, Type::float32, false).strides(), (S{160000, 1}));
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float16), 2u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::float64), 8u);
    EXPECT_EQ(ANEMemoryUtils::getElementSize(Type::int32), 4u);
    EXPECT_EQ(aneError([] { ANEMemoryUtils::createAlignedArray({SIZE_MAX / 8, 1 << 20}, Type::float32, true); }), Kind::invalidShape);
    EXPECT_EQ(aneError([] { ANEMemoryUtils::createAlignedArray({std::size_t{1} << 50}, Type::float64, false); }), Kind::allocationFailed);
    EXPECT_EQ(ANEMemoryUtils::ANEMemoryError(Kind::invalidShape).description(),
              "The operation couldn\u2019t be completed. (Korvane.ANEMemoryUtils.ANEMemoryError error 1.)");
}

TEST(ANEMemoryUtils, StrideAwareCopyViewsAndHalfConversion) {
    // Rows of 100 from strides [112, 1] into [100, 1]: padding untouched.
    auto padded = ANEMemoryUtils::createAlignedArray({2, 100}, Type::float32, true);
    MultiArray dense({2, 100}, Type::float32);
    for (std::size_t i = 0; i < 200; ++i) padded.setValue(i, static_cast<double>(i));
    padded.data<float>()[100] = -7;  // padding of row 0
    ANEMemoryUtils::strideAwareCopy(padded, dense);
    for (std::size_t i = 0; i < 200; ++i) ASSERT_EQ(dense[i], static_cast<double>(i));
    auto back = ANEMemoryUtils::createAlignedArray({2, 100}, Type::float32, true);
    ANEMemoryUtils::strideAwareCopy(dense, back);
    EXPECT_EQ(back[150], 150);
    EXPECT_EQ(back.data<float>()[100], 0) << "padding of the destination untouched";
    ANEMemoryUtils::strideAwareCopy(padded, back);  // equal strides: the whole extent at once
    EXPECT_EQ(back.data<float>()[100], -7);
    EXPECT_EQ(aneError([&] { ANEMemoryUtils::strideAwareCopy(padded, MultiArray({2, 99}, Type::float32)); }), Kind::invalidShape);
    EXPECT_EQ(aneError([&] { ANEMemoryUtils::strideAwareCopy(padded, MultiArray({2, 100}, Type::float16)); }), Kind::unsupportedDataType);
    EXPECT_EQ(aneError([&] { ANEMemoryUtils::strideAwareCopy(MultiArray({2, 2}, Type::float32, {1, 2}), MultiArray({2, 2}, Type::float32)); }),
              Kind::invalidShape);

    // Views: inside the padded extent succeed and share memory; past it fail.
    auto source = ANEMemoryUtils::createAlignedArray({1, 3, 256}, Type::float32, true);
    auto view = ANEMemoryUtils::createZeroCopyView(source, 256, {256});
    view.setValue(0, 5);
    EXPECT_EQ(source[256], 5);
    EXPECT_EQ(aneError([&] { ANEMemoryUtils::createZeroCopyView(source, 600, {256}); }), Kind::invalidShape);
    EXPECT_EQ(aneError([&] { ANEMemoryUtils::createZeroCopyView(source, 0, {2}, ANEMemoryUtils::Strides{1000}); }), Kind::invalidShape);

    // Half conversion of a dense input into a padded output lines up element by element.
    auto values = MultiArray({2, 3}, Type::float32);
    for (std::size_t i = 0; i < 6; ++i) values.setValue(i, 0.1 * static_cast<double>(i + 1));
    auto half = ANEMemoryUtils::convertToFloat16(values);
    EXPECT_EQ(half.dataType(), Type::float16);
    EXPECT_EQ(half.strides(), (ANEMemoryUtils::Strides{16, 1}));
    EXPECT_EQ(half[5], 0.60009765625);
    EXPECT_EQ(aneError([] { ANEMemoryUtils::convertToFloat16(MultiArray({2}, Type::int32)); }), Kind::unsupportedDataType);
}

TEST(ANEMemoryOptimizer, PoolCopiesAndViews) {
    ANEMemoryOptimizer optimizer;
    auto a = optimizer.getPooledBuffer("w", {3, 100}, Type::float32);
    a.setValue(0, 4);
    EXPECT_TRUE(optimizer.getPooledBuffer("w", {3, 100}, Type::float32).isSameObject(a));
    auto b = optimizer.getPooledBuffer("w", {3, 200}, Type::float32);
    EXPECT_FALSE(b.isSameObject(a));
    EXPECT_EQ(b[0], 0);
    EXPECT_TRUE(optimizer.getPooledBuffer("w", {3, 200}, Type::float32).isSameObject(b));
    EXPECT_EQ(optimizer.pooledBufferCount(), 1u);
    EXPECT_EQ(diarizerError([&] { optimizer.getPooledBuffer("huge", {std::size_t{1} << 50}, Type::float64); }),
              DiarizerError::Kind::memoryAllocationFailed);
    EXPECT_EQ(optimizer.pooledBufferCount(), 1u) << "a failure leaves the pool unchanged";
    optimizer.initializePooledBuffer("m", {4}, Type::int32);
    EXPECT_EQ(optimizer.pooledBufferCount(), 2u);
    optimizer.clearBufferPool();
    EXPECT_EQ(optimizer.pooledBufferCount(), 0u);
    EXPECT_EQ(b[0], 0) << "arrays handed out stay valid";

    std::vector<float> samples(100);
    for (std::size_t i = 0; i < 100; ++i) samples[i] = static_cast<float>(i + 1);
    MultiArray destination({160}, Type::float32);
    for (std::size_t i = 0; i < 160; ++i) destination.setValue(i, -1);
    optimizer.optimizedCopy(samples, destination, 50, true);
    EXPECT_EQ(destination[49], -1);
    EXPECT_EQ(destination[50], 1);
    EXPECT_EQ(destination[149], 100);
    EXPECT_EQ(destination[150], 0);
    EXPECT_EQ(destination[159], 0);
    std::deque<double> more{7, 8};
    optimizer.optimizedCopy(more, destination, 158, false);
    EXPECT_EQ(destination[159], 8);
    optimizer.optimizedCopy(samples, destination, 161, true);  // past the end: nothing
    MultiArray half({160}, Type::float16);
    optimizer.optimizedCopy(samples, half, 0, true);
    EXPECT_EQ(half[0], 0);

    auto source = optimizer.createAlignedArray({1, 3, 256}, Type::float32);
    source.setValue(256, 3);
    EXPECT_EQ(optimizer.createZeroCopyView(source, {256}, 256)[0], 3);
    EXPECT_EQ(diarizerError([&] { optimizer.createZeroCopyView(source, {256}, 768); }), DiarizerError::Kind::invalidArrayBounds);
    // A dense count inside the source whose padded strides would reach past it.
    EXPECT_EQ(diarizerError([&] { optimizer.createZeroCopyView(source, {2, 100}, 560); }), DiarizerError::Kind::invalidArrayBounds);
}

TEST(ANEMemoryOptimizer, PoolIsSafeAcrossThreads) {
    ANEMemoryOptimizer optimizer;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < 200; ++i) optimizer.getPooledBuffer("k" + std::to_string(t % 2), {1 + i % 3, 16}, Type::float32);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(optimizer.pooledBufferCount(), 2u);
}

TEST(ZeroCopyDiarizerFeatureProvider, ChainAndBatch) {
    using platform::ml::FeatureValue;
    MultiArray scores({2}, Type::float32);
    korvane::ZeroCopyDiarizerFeatureProvider source({{"scores", FeatureValue(scores)}});
    EXPECT_FALSE(korvane::ZeroCopyDiarizerFeatureProvider::chain(source, "missing", "in", {}).has_value());
    auto chained = korvane::ZeroCopyDiarizerFeatureProvider::chain(
        source, "scores", "input", {{"input", FeatureValue::fromInt64(1)}, {"other", FeatureValue::fromDouble(2)}});
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->featureNames(), (std::set<std::string>{"input", "other"}));
    EXPECT_TRUE(chained->multiArray("input").isSameObject(scores));

    std::vector<MultiArray> waveforms{MultiArray({4}, Type::float32), MultiArray({4}, Type::float32), MultiArray({4}, Type::float32)};
    std::vector<MultiArray> masks{MultiArray({2}, Type::float32), MultiArray({2}, Type::float32)};
    auto batch = korvane::ZeroCopyDiarizerFeatureProvider::batchProvider(waveforms, masks);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_TRUE(batch[1].multiArray("waveform").isSameObject(waveforms[1]));
    EXPECT_TRUE(batch[1].multiArray("mask").isSameObject(masks[1]));
    EXPECT_EQ(batch[0].featureNames().size(), 2u);
}

TEST(DiarizerError, Texts) {
    EXPECT_EQ(DiarizerError::processingFailed("x").description(), "Processing failed: x");
    EXPECT_EQ(DiarizerError::memoryAllocationFailed().description(), "Failed to allocate ANE-aligned memory.");
    EXPECT_EQ(DiarizerError::invalidArrayBounds().description(), "Array bounds exceeded for zero-copy view.");
    EXPECT_EQ(DiarizerError::notInitialized().description(), "Diarization system not initialized. Call initialize() first.");
}
