#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/dsp/InstructionSet.h"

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
    // Widening is exact even for a signalling NaN: it stays signalling.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(floatFromHalf(0xFC01)), 0xFF802000u);
    float values[] = {1.0f + 0x1p-11f, 3.0f};
    roundToHalfPrecision(values, 2);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 3.0f);
}

namespace {

// Makes each instruction set the CPU has current in turn, and the best one again afterwards.
template <typename F>
void forEachSet(F&& f) {
    const InstructionSet best = activeInstructionSet();
    for (InstructionSet set : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
        if (!useInstructionSet(set)) continue;
        SCOPED_TRACE("instruction set " + std::to_string(static_cast<int>(set)));
        f();
    }
    useInstructionSet(best);
}

std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

}  // namespace

// The bulk conversions on every instruction set, one thread or several, against the scalar
// functions: every half (NaNs, infinities, subnormals), and floats at and around every rounding
// point (overflow, subnormal results, signed zeros, NaN payloads). The arrays start one element
// past an aligned address and have odd lengths, so every tail is taken.
TEST(HalfFloat, BulkConversionsMatchTheScalarFunctionsBitForBit) {
    std::vector<Half> halves(1 + 0x10000);
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) halves[1 + bits] = static_cast<Half>(bits);
    std::vector<float> floats(1);
    for (std::uint32_t high = 0; high < (1u << 19); high += 3) {
        for (std::uint32_t low : {0x0000u, 0x0FFFu, 0x1000u, 0x1001u, 0x1FFFu}) floats.push_back(std::bit_cast<float>((high << 13) | low));
    }
    for (std::uint32_t bits : {0x7F800001u, 0x7FC00000u, 0xFFBFFFFFu, 0x7F801000u, 0x477FEFFFu, 0x477FF000u, 0x33000000u, 0x33000001u}) {
        floats.push_back(std::bit_cast<float>(bits));
    }
    for (std::size_t threads : {std::size_t{1}, std::size_t{0}}) {
        setComputeThreadBudget(threads);
        forEachSet([&] {
            for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}, halves.size() - 1}) {
                std::vector<float> widened(count + 1, -1.0f);
                convertHalfToFloat(halves.data() + 1, widened.data(), count);
                for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(bitsOf(widened[i]), bitsOf(floatFromHalf(halves[1 + i]))) << i;
                EXPECT_EQ(widened[count], -1.0f);  // nothing written past the end
            }
            const std::size_t count = floats.size() - 1;
            std::vector<Half> narrowed(count + 1, 0x1234);
            convertFloatToHalf(floats.data() + 1, narrowed.data(), count);
            std::vector<float> rounded(floats.begin() + 1, floats.end());
            roundToHalfPrecision(rounded.data(), count);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(narrowed[i], halfFromFloat(floats[1 + i])) << std::hex << bitsOf(floats[1 + i]);
                ASSERT_EQ(bitsOf(rounded[i]), bitsOf(roundedToHalf(floats[1 + i]))) << std::hex << bitsOf(floats[1 + i]);
            }
            EXPECT_EQ(narrowed[count], 0x1234);
        });
    }
    setComputeThreadBudget(0);
}
