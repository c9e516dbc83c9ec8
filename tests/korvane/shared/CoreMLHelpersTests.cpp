#include <gtest/gtest.h>

#include "korvane/shared/MLArrayCache.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "korvane/shared/ZeroCopyFeatureProvider.h"
#include "platform/sys/StandardPaths.h"

using korvane::MLArrayCache;
using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

TEST(MLArrayCache, ReusesReturnedArraysLastInFirstOutAndZeroed) {
    MLArrayCache cache(100);
    auto fresh = cache.getArray({1, 3, 100}, Type::float32);
    EXPECT_EQ(fresh.strides(), (MultiArray::Strides{336, 112, 1}));
    EXPECT_EQ(cache.keyCount(), 0u) << "getting never adds a key";

    std::vector<MultiArray> arrays;
    for (int i = 0; i < 3; ++i) {
        arrays.push_back(cache.getArray({2, 5}, Type::float32));
        arrays.back().setValue(0, i + 1);
        arrays.back().data<float>()[5] = 99;  // padding of row 0
    }
    for (const auto& a : arrays) cache.returnArray(a);
    for (int i = 2; i >= 0; --i) {
        auto a = cache.getArray({2, 5}, Type::float32);
        EXPECT_TRUE(a.isSameObject(arrays[static_cast<std::size_t>(i)]));
        for (std::size_t k = 0; k < a.count(); ++k) EXPECT_EQ(a[k], 0);
        EXPECT_EQ(a.data<float>()[5], 99) << "only elements are zeroed, padding is not";
    }
    EXPECT_EQ(cache.count({2, 5}, Type::float32), 0u);
    EXPECT_EQ(cache.keyCount(), 1u) << "an emptied key stays";
}

TEST(MLArrayCache, BudgetDependsOnTheNumberOfKeys) {
    MLArrayCache cache(7);
    for (std::size_t k = 0; k < 100; ++k) cache.returnArray(MultiArray({k + 1}, Type::float32));
    EXPECT_EQ(cache.keyCount(), 100u);
    cache.returnArray(MultiArray({500}, Type::float32));  // 0 < 100 / 100: kept
    EXPECT_EQ(cache.keyCount(), 101u);
    cache.returnArray(MultiArray({501}, Type::float32));  // 100 / 101 = 0: dropped
    cache.returnArray(MultiArray({1}, Type::float32));
    EXPECT_EQ(cache.keyCount(), 101u);
    EXPECT_EQ(cache.count({1}, Type::float32), 1u);

    MLArrayCache four(100);
    for (std::size_t k = 0; k < 4; ++k) four.returnArray(MultiArray({k + 1}, Type::int32));
    for (int i = 0; i < 40; ++i) four.returnArray(MultiArray({1}, Type::int32));
    EXPECT_EQ(four.count({1}, Type::int32), 25u);
}

TEST(MLArrayCache, PrewarmSharesTheBudget) {
    auto entries = [](std::size_t n) {
        std::vector<std::pair<MLArrayCache::Shape, Type>> list;
        for (std::size_t k = 0; k < n; ++k) list.push_back({{k + 1}, Type::float16});
        return list;
    };
    struct Case {
        std::size_t entries, each;
    } cases[] = {{1, 5}, {30, 3}, {60, 1}, {150, 0}};
    for (const auto& c : cases) {
        MLArrayCache cache(100);
        cache.prewarm(entries(c.entries));
        EXPECT_EQ(cache.keyCount(), c.entries);
        EXPECT_EQ(cache.count({1}, Type::float16), c.each) << c.entries;
    }
    MLArrayCache cache(100);
    cache.prewarm(entries(1));
    cache.prewarm(entries(1));
    EXPECT_EQ(cache.count({1}, Type::float16), 5u);
    cache.prewarm({{{std::size_t{1} << 50}, Type::float64}, {{2}, Type::float32}});  // the failing entry is skipped
    EXPECT_EQ(cache.count({2}, Type::float32), 5u);
    EXPECT_EQ(cache.count({std::size_t{1} << 50}, Type::float64), 0u);
    cache.prewarm({});
    cache.clear();
    EXPECT_EQ(cache.keyCount(), 0u);
    EXPECT_EQ(&korvane::sharedMLArrayCache(), &korvane::sharedMLArrayCache());
    EXPECT_EQ(korvane::sharedMLArrayCache().maxCacheSize(), 100u);
}

TEST(CoreMLHelpers, ResetFillsEveryLogicalElement) {
    MultiArray f({2, 3}, Type::float32, {16, 1});
    korvane::reset(f, 1.5);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(f[i], 1.5);
    EXPECT_EQ(f.data<float>()[3], 0) << "padding slots are not elements";
    MultiArray i({4}, Type::int32);
    korvane::reset(i, 1.5);
    EXPECT_EQ(i[3], 1);
    MultiArray h({2}, Type::float16), d({2}, Type::float64);
    korvane::reset(h, 1.5);
    korvane::reset(d, 1.5);
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(d[1], 0);
    korvane::prefetchToNeuralEngine(f);
    korvane::prefetchToNeuralEngine(MultiArray({0}, Type::float32));
}

TEST(CoreMLHelpers, ChainConfigurationAndModelsFolder) {
    using platform::ml::FeatureValue;
    MultiArray encoded({4}, Type::float32);
    korvane::ZeroCopyFeatureProvider source({{"encoder_output", FeatureValue(encoded)}, {"length", FeatureValue::fromInt64(3)}});
    EXPECT_FALSE(korvane::ZeroCopyFeatureProvider::chain(source, "missing", "x").has_value());
    auto next = korvane::ZeroCopyFeatureProvider::chain(source, "encoder_output", "encoder");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->featureNames(), (std::set<std::string>{"encoder"}));
    EXPECT_TRUE(next->multiArray("encoder").isSameObject(encoded));
    EXPECT_FALSE(next->featureValue("encoder_output").has_value());

    auto configuration = korvane::MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(configuration.allowLowPrecisionAccumulationOnGPU);
    EXPECT_EQ(configuration.computeUnits, platform::ml::ComputeUnits::cpuAndNeuralEngine);

    const auto base = platform::sys::dataHome() / "Korvane" / "Models";
    EXPECT_EQ(korvane::MLModelConfigurationUtils::defaultModelsDirectory(), base);
    EXPECT_EQ(korvane::MLModelConfigurationUtils::defaultModelsDirectory(korvane::Repo::parakeetEou160), base / "parakeet-eou-streaming/160ms");
    EXPECT_FALSE(std::filesystem::exists(base));
}
