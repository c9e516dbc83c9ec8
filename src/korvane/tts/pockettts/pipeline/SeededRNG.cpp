#include "korvane/tts/pockettts/pipeline/SeededRNG.h"

namespace korvane {

namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

SeededRNG::SeededRNG(std::uint64_t seed) : state_{} {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t k = 1; k <= 4; ++k) {
        std::uint64_t z = seed + k * gamma;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_[k - 1] = z ^ (z >> 31);
    }
}

std::uint64_t SeededRNG::next() {
    auto& [s0, s1, s2, s3] = state_;
    const std::uint64_t result = rotl(s1 * 5, 7) * 9;
    const std::uint64_t tmp = s1 << 17;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= tmp;
    s3 = rotl(s3, 45);
    return result;
}

}  // namespace korvane
