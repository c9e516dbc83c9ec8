#include "korvane/tts/magpie/shared/MagpieMT19937.h"

namespace korvane {

namespace {

constexpr std::size_t middle = 397;
constexpr std::uint32_t upperMask = 0x80000000u;
constexpr std::uint32_t lowerMask = 0x7FFFFFFFu;
constexpr std::uint32_t matrix = 0x9908B0DFu;

constexpr std::uint32_t twist(std::uint32_t upper, std::uint32_t lower, std::uint32_t far) {
    const std::uint32_t y = (upper & upperMask) | (lower & lowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? matrix : 0u);
}

}  // namespace

MagpieMT19937::MagpieMT19937(std::uint32_t seed) {
    mt_[0] = seed;
    for (std::size_t i = 1; i < stateSize; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    mti_ = stateSize;
}

void MagpieMT19937::regenerate() {
    std::size_t i = 0;
    for (; i < stateSize - middle; ++i) mt_[i] = twist(mt_[i], mt_[i + 1], mt_[i + middle]);
    for (; i < stateSize - 1; ++i) mt_[i] = twist(mt_[i], mt_[i + 1], mt_[i + middle - stateSize]);
    mt_[stateSize - 1] = twist(mt_[stateSize - 1], mt_[0], mt_[middle - 1]);
    mti_ = 0;
}

std::int64_t MagpieMT19937::numpyChoice(std::span<const double> probs) {
    return korvane::numpyChoice<double>(probs, *this);
}

}  // namespace korvane
