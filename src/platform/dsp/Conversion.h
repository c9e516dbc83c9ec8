#pragma once

#include <cstddef>

namespace platform::dsp {

// out[i] = a[i] widened to double (exact).
void widen(const float* a, double* out, std::size_t n);

}  // namespace platform::dsp
