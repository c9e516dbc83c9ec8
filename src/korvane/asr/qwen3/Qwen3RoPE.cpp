#include "korvane/asr/qwen3/Qwen3RoPE.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "korvane/asr/qwen3/Qwen3AsrConfig.h"

namespace korvane {

namespace {

constexpr std::size_t width = Qwen3AsrConfig::headDim;
constexpr std::size_t half = width / 2;

}  // namespace

Qwen3RoPE::Qwen3RoPE() : invFreq_(half), headDim_(Qwen3AsrConfig::headDim), maxPosition_(Qwen3AsrConfig::maxCacheSeqLen) {
    const auto theta = static_cast<float>(Qwen3AsrConfig::ropeTheta);
    for (std::size_t j = 0; j < half; ++j) invFreq_[j] = 1.0f / std::pow(theta, static_cast<float>(2 * j) / static_cast<float>(width));
    const auto positions = static_cast<std::size_t>(maxPosition_);
    cosTable_.resize(positions * width);
    sinTable_.resize(positions * width);
    for (std::size_t p = 0; p < positions; ++p) computeDynamic(static_cast<std::int64_t>(p), &cosTable_[p * width], &sinTable_[p * width]);
}

void Qwen3RoPE::computeDynamic(std::int64_t position, float* cosOut, float* sinOut) const {
    for (std::size_t j = 0; j < half; ++j) {
        const float angle = invFreq_[j] * static_cast<float>(position);
        cosOut[j] = cosOut[j + half] = std::cos(angle);
        sinOut[j] = sinOut[j + half] = std::sin(angle);
    }
}

void Qwen3RoPE::fill(std::int64_t position, float* cosOut, float* sinOut) const {
    if (position >= 0 && position < maxPosition_) {
        const auto row = static_cast<std::size_t>(position) * width;
        std::copy_n(&cosTable_[row], width, cosOut);
        std::copy_n(&sinTable_[row], width, sinOut);
    } else {
        computeDynamic(position, cosOut, sinOut);
    }
}

Qwen3RoPE::Values Qwen3RoPE::compute(std::int64_t position) const {
    return computeRange(position, 1);
}

Qwen3RoPE::Values Qwen3RoPE::computeRange(std::int64_t startPosition, std::int64_t count) const {
    if (count < 0) throw std::invalid_argument("A range of positions cannot hold " + std::to_string(count) + " rows");
    const auto rows = static_cast<std::size_t>(count);
    Values values{std::vector<float>(rows * width), std::vector<float>(rows * width)};
    for (std::size_t r = 0; r < rows; ++r)
        fill(startPosition + static_cast<std::int64_t>(r), &values.cos[r * width], &values.sin[r * width]);
    return values;
}

}  // namespace korvane
