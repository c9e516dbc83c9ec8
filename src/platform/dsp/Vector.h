#pragma once

#include <cstddef>

// Element-wise routines on float arrays, written so the compiler vectorises
// them. Each output may be the same array as an input.
namespace platform::dsp {

// out[i] = a[i] + b[i]
void add(const float* a, const float* b, float* out, std::size_t n);
// out[i] = a[i] · b[i]
void multiply(const float* a, const float* b, float* out, std::size_t n);
// out[i] = a[i] · s
void scale(const float* a, float s, float* out, std::size_t n);
// out[i] = a[i] / s (a true division, not a multiplication by 1/s)
void divide(const float* a, float s, float* out, std::size_t n);
// out[i] = a[i] · s + b[i]
void scaleAdd(const float* a, float s, const float* b, float* out, std::size_t n);
// out[i] = re[i]² + im[i]²
void squaredMagnitudes(const float* re, const float* im, float* out, std::size_t n);
// The largest |a[i]|; values that are not a number are skipped; 0 when n is 0.
float maximumMagnitude(const float* a, std::size_t n);

}  // namespace platform::dsp
