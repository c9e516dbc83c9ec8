#pragma once

#include <cstddef>

#include "platform/dsp/HalfFloat.h"

// The bulk conversions behind HalfFloat.h, one set per instruction set. Every set gives the
// scalar functions' results bit for bit.
namespace platform::dsp::halfkernels {

struct HalfKernels {
    void (*toHalf)(const float*, Half*, std::size_t);
    void (*toFloat)(const Half*, float*, std::size_t);
    void (*roundToHalf)(float*, std::size_t);
};

const HalfKernels* portableKernels();
const HalfKernels* avx2Kernels();    // null when not built for x86-64
const HalfKernels* avx512Kernels();  // null when not built for x86-64

}  // namespace platform::dsp::halfkernels
