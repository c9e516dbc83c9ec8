#include "platform/dsp/HalfFloat.h"

#include <bit>
#include <cstring>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/HalfFloatKernels.h"
#include "platform/dsp/InstructionSet.h"

namespace platform::dsp {

Half halfFromFloat(float value) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = bits & 0x80000000u;
    bits ^= sign;
    std::uint32_t result;
    if (bits >= 0x47800000u) {  // 2^16 and above, infinity, NaN
        if (bits > 0x7F800000u) {
            result = 0x7E00u | ((bits >> 13) & 0x3FFu);  // quiet NaN, keeping the payload's top bits
        } else {
            result = 0x7C00u;
        }
    } else if (bits < 0x38800000u) {  // below the smallest normal half: subnormal or zero
        // Adding 0.5 places the ten subnormal mantissa bits at the bottom of the float, and the
        // float addition itself rounds to nearest even.
        const float magic = std::bit_cast<float>(0x3F000000u);
        const float shifted = std::bit_cast<float>(bits) + magic;
        result = std::bit_cast<std::uint32_t>(shifted) - 0x3F000000u;
    } else {
        const std::uint32_t mantissaOdd = (bits >> 13) & 1u;
        bits += (static_cast<std::uint32_t>(15 - 127) << 23) + 0xFFFu;  // rebias, round half up...
        bits += mantissaOdd;                                              // ...except ties to even
        result = bits >> 13;  // a carry into the exponent gives infinity at the top
    }
    return static_cast<Half>(result | (sign >> 16));
}

float floatFromHalf(Half value) {
    const std::uint32_t sign = static_cast<std::uint32_t>(value & 0x8000u) << 16;
    const std::uint32_t exponent = (value >> 10) & 0x1Fu;
    const std::uint32_t mantissa = value & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) return std::bit_cast<float>(sign);
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;  // exact
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) | sign);
    }
    if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    return std::bit_cast<float>(bits);
}

float roundedToHalf(float value) { return floatFromHalf(halfFromFloat(value)); }

namespace {

const halfkernels::HalfKernels& kernels() {
    return activeKernels(halfkernels::portableKernels, halfkernels::avx2Kernels, halfkernels::avx512Kernels);
}

// Large conversions are shared among the compute threads.
template <typename F>
void shared(std::size_t count, F&& convert) {
    constexpr std::size_t parallelFrom = std::size_t{1} << 16, grain = std::size_t{1} << 14;
    if (count < parallelFrom) return convert(0, count);
    parallelFor(count, grain, convert);
}

}  // namespace

void convertFloatToHalf(const float* source, Half* destination, std::size_t count) {
    const auto kernel = kernels().toHalf;
    shared(count, [&](std::size_t first, std::size_t last) { kernel(source + first, destination + first, last - first); });
}

void convertHalfToFloat(const Half* source, float* destination, std::size_t count) {
    const auto kernel = kernels().toFloat;
    shared(count, [&](std::size_t first, std::size_t last) { kernel(source + first, destination + first, last - first); });
}

void roundToHalfPrecision(float* values, std::size_t count) {
    const auto kernel = kernels().roundToHalf;
    shared(count, [&](std::size_t first, std::size_t last) { kernel(values + first, last - first); });
}

}  // namespace platform::dsp
