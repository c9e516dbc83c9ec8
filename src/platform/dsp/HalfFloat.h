#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::dsp {

// IEEE 754 binary16 stored as its bit pattern.
using Half = std::uint16_t;

// Rounds to the nearest half, ties to even; overflow gives infinity, NaN stays a (quiet) NaN.
Half halfFromFloat(float value);
// Exact: every half is a float.
float floatFromHalf(Half value);
// The float nearest to `value` that a half can hold (rounding as halfFromFloat).
float roundedToHalf(float value);

// The bulk forms give the scalar functions' results bit for bit, with the CPU's conversion
// instructions where it has them; large arrays are shared among the compute threads.
void convertFloatToHalf(const float* source, Half* destination, std::size_t count);
void convertHalfToFloat(const Half* source, float* destination, std::size_t count);
// Rounds every value in place to half precision (the values stay floats).
void roundToHalfPrecision(float* values, std::size_t count);

}  // namespace platform::dsp
