#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/dsp/HalfFloat.h"

using namespace platform::dsp;

// The compiler's own half type is the reference; clang before 15 has none on x86.
#if defined(__clang__) && __clang_major__ < 15
#define RAVIK_NO_COMPILER_HALF 1
#endif

TEST(HalfFloat, EveryHalfWidensExactlyAndRoundTrips) {
#ifdef RAVIK_NO_COMPILER_HALF
    GTEST_SKIP() << "this compiler has no half type to compare with";
#else
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const auto h = static_cast<Half>(bits);
        const float f = floatFromHalf(h);
        const _Float16 reference = std::bit_cast<_Float16>(h);
        if (std::isnan(f)) {
            EXPECT_TRUE(std::isnan(static_cast<float>(reference))) << bits;
            EXPECT_EQ(halfFromFloat(f) & 0x7C00, 0x7C00) << bits;
            EXPECT_NE(halfFromFloat(f) & 0x03FF, 0) << bits;
            continue;
        }
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(static_cast<float>(reference))) << bits;
        ASSERT_EQ(halfFromFloat(f), h) << bits;
    }
#endif
}

TEST(HalfFloat, NarrowingRoundsToNearestEvenLikeTheCompiler) {
#ifdef RAVIK_NO_COMPILER_HALF
    GTEST_SKIP() << "this compiler has no half type to compare with";
#else
    // Every float whose low 13 mantissa bits sit at or around a halfway point, across the whole
    // exponent range (subnormal results, overflow to infinity, signed zero).
    for (std::uint32_t high = 0; high < (1u << 19); ++high) {
        for (std::uint32_t low : {0x0000u, 0x0FFFu, 0x1000u, 0x1001u, 0x1FFFu}) {
            const std::uint32_t bits = (high << 13) | low;
            const float f = std::bit_cast<float>(bits);
            if (std::isnan(f)) continue;
            const auto expected = std::bit_cast<Half>(static_cast<_Float16>(f));
            ASSERT_EQ(halfFromFloat(f), expected) << std::hex << bits;
        }
    }
#endif
}

TEST(HalfFloat, EdgeValues) {
    struct Case {
        float value;
        Half half;
    } cases[] = {
        {65504.0f, 0x7BFF},           // largest half
        {65519.99f, 0x7BFF},          // just below the rounding point to infinity
        {65520.0f, 0x7C00},           // ties to even: infinity
        {0x1p-24f, 0x0001},           // smallest subnormal
        {0x1p-25f, 0x0000},           // halfway to zero: ties to even (0)
        {0x1.8p-24f, 0x0002},         // 1.5 ulp: ties to even (2)
        {-0.0f, 0x8000},
        {1.0f + 0x1p-11f, 0x3C00},    // tie between 1 and its successor: even (1)
        {1.0f + 0x1.8p-10f, 0x3C02},  // 1.5 ulp above 1: even (2 ulp)
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const auto& c : cases) EXPECT_EQ(halfFromFloat(c.value), c.half) << c.value;
    float values[] = {1.0f + 0x1p-11f, 3.0f};
    roundToHalfPrecision(values, 2);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 3.0f);
}
