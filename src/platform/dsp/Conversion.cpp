#include "platform/dsp/Conversion.h"

namespace platform::dsp {

void widen(const float* a, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(a[i]);
}

}  // namespace platform::dsp
