#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace korvane {

// A source of 64 random bits per call.
template <typename G>
concept RandomNumberGenerator = requires(G& generator) {
    { generator.next() } -> std::same_as<std::uint64_t>;
};

// xoshiro256** seeded through SplitMix64: the same seed gives the same numbers everywhere.
class SeededRNG {
public:
    explicit SeededRNG(std::uint64_t seed);

    std::uint64_t next();

    const std::array<std::uint64_t, 4>& state() const { return state_; }

private:
    std::array<std::uint64_t, 4> state_;
};

// A uniform value from 0 to n - 1 by multiplying 32 random bits by n and rejecting the few
// products that would bias the result.
template <RandomNumberGenerator G>
std::uint32_t boundedDraw(G& generator, std::uint32_t n) {
    std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator.next())) * n;
    auto low = static_cast<std::uint32_t>(product);
    if (low < n) {
        const std::uint32_t threshold = (0u - n) % n;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(generator.next())) * n;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

// The Gaussian noise that flow decoding starts from: per value two draws in [0, 1] with 24
// bits, the cosine branch of Box-Muller, scaled by sqrt(temperature). The logarithm's argument
// is kept above zero by the smallest subnormal, so a zero draw gives a large finite value.
template <RandomNumberGenerator G>
std::array<float, 32> flowNoise(G& generator, float temperature) {
    constexpr std::uint32_t range = (1u << 24) + 1;
    constexpr float unit = 0x1p-24f;
    constexpr float logGuard = 0x1p-149f;
    // 6.2831850: twice the single-precision pi rounded toward zero, one step below 2 pi.
    constexpr float angleFactor = 0x1.921fb4p+2f;
    static_assert(std::bit_cast<std::uint32_t>(angleFactor) == 0x40C90FDAu);
    std::array<float, 32> noise{};
    const float scale = std::sqrt(temperature);
    for (float& value : noise) {
        const auto k1 = static_cast<float>(boundedDraw(generator, range));
        const auto k2 = static_cast<float>(boundedDraw(generator, range));
        const float u1 = k1 * unit + logGuard;
        const float u2 = k2 * unit;
        const float z = std::sqrt(std::log(u1) * -2.0f) * std::cos(u2 * angleFactor);
        value = scale * z;
    }
    return noise;
}

}  // namespace korvane
