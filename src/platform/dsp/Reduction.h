#pragma once

#include <cstddef>

// Reductions over float arrays in single precision. Sums run over eight interleaved partial
// sums added up in a fixed order, so results are reproducible and the loops vectorise.
namespace platform::dsp {

// Σ a[i]; 0 when n is 0.
float sum(const float* a, std::size_t n);
// Σ a[i] · b[i]; 0 when n is 0.
float dot(const float* a, const float* b, std::size_t n);
// Σ a[i]²; 0 when n is 0.
float sumOfSquares(const float* a, std::size_t n);
// The largest a[i]; negative infinity when n is 0, NaN when any element is NaN.
float maximum(const float* a, std::size_t n);
// Σ exp(a[i] − shift); 0 when n is 0.
float sumOfShiftedExponentials(const float* a, float shift, std::size_t n);

}  // namespace platform::dsp
