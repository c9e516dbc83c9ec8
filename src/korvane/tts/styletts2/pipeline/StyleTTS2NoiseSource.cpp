#include "korvane/tts/styletts2/pipeline/StyleTTS2NoiseSource.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace korvane {

namespace {

constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t zeroSeed = 0xDEADBEEFCAFEBABEULL;
// −2 · ln and 2π times the smallest normal double: what a zero uniform draw stands for.
constexpr double zeroRadiusSquared = 1416.7928370645282;
constexpr double zeroAngle = 1.3980551375161837e-307;
constexpr double twoPi = 6.283185307179586;

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

double unitInterval(std::uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1p-53;
}

}  // namespace

StyleTTS2NoiseSource::StyleTTS2NoiseSource(std::uint64_t seed) : state(seed == 0 ? zeroSeed : seed) {}

float StyleTTS2NoiseSource::nextGaussian() {
    const std::uint64_t a = state + golden;
    const std::uint64_t b = state + 2 * golden;
    state = b;
    const double u1 = unitInterval(mix(a));
    const double u2 = unitInterval(mix(b));
    const double r = u1 == 0.0 ? zeroRadiusSquared : -2.0 * std::log(u1);
    const double theta = u2 == 0.0 ? zeroAngle : u2 * twoPi;
    return static_cast<float>(std::sqrt(r) * std::cos(theta));
}

std::vector<float> StyleTTS2NoiseSource::nextGaussianArray(std::int64_t count) {
    if (count < 0) throw std::invalid_argument("nextGaussianArray: negative count " + std::to_string(count));
    std::vector<float> values(static_cast<std::size_t>(count));
    for (auto& value : values) value = nextGaussian();
    return values;
}

}  // namespace korvane
