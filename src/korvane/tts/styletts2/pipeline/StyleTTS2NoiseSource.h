#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// Reproducible standard-normal noise: SplitMix64 outputs, two per value, through the cosine
// branch of the Box-Muller transform. A copy draws the same stream as the original; one
// instance serves one user at a time.
struct StyleTTS2NoiseSource {
    // A seed of 0 stands for 0xDEADBEEFCAFEBABE.
    explicit StyleTTS2NoiseSource(std::uint64_t seed);

    float nextGaussian();
    // `count` values, each as nextGaussian would draw it. Throws std::invalid_argument for a
    // negative count.
    std::vector<float> nextGaussianArray(std::int64_t count);

    // Advances by 2 × 0x9E3779B97F4A7C15 (mod 2^64) per value.
    std::uint64_t state;
};

}  // namespace korvane
