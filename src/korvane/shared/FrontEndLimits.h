#pragma once

#include <cstdint>
#include <limits>

// What a log-mel front end may be built to allocate. Its sizes come from model metadata and
// configurations, so they are bounded far above every model's own (the largest transform is
// 2048 points, the largest filterbank 128 bands of 257 bins or 80 of 1025) and far below what
// would exhaust memory: a transform of 65536 points, a filterbank of 2^22 weights (16 MB).
namespace korvane::FrontEndLimits {

inline constexpr std::int64_t maximumFftSize = std::int64_t{1} << 16;
inline constexpr std::int64_t maximumFilterbankValues = std::int64_t{1} << 22;

// nMels × (nFFT / 2 + 1), the weights of a filterbank; the largest 64-bit value when the product
// does not fit, so that it compares above any limit.
constexpr std::int64_t filterbankValues(std::int64_t nMels, std::int64_t nFFT) {
    std::int64_t values = 0;
    if (__builtin_mul_overflow(nMels, nFFT / 2 + 1, &values)) return std::numeric_limits<std::int64_t>::max();
    return values;
}

}  // namespace korvane::FrontEndLimits
