#pragma once

#include <cstddef>

#include "platform/dsp/VectorMath.h"

// The kernels behind VectorMath.h, one set per instruction set.
namespace platform::dsp::mathkernels {

using math::WeightedSum;

using Map = void (*)(const float*, float*, std::size_t);

struct MathKernels {
    Map exp, log, sigmoid, silu, tanh, erf, geluExact, geluTanh, geluSigmoid, relu;
    void (*softmax)(const float*, float*, std::size_t);
    void (*moments)(const float*, std::size_t, double&, double&);
    void (*normalize)(const float*, float*, std::size_t, float, float, float, const float*, const float*);
    void (*scaleAbout)(const float*, float*, std::size_t, float, float, float);
    void (*weightedSum)(const WeightedSum&, float*);
    void (*splitPairs)(const float*, std::size_t, float*, float*, std::size_t, std::size_t, std::size_t);
    void (*addStrided)(const float*, std::size_t, float*, std::size_t);
    void (*arithmetic)(math::Arithmetic, const float*, std::size_t, const float*, std::size_t, float*, std::size_t);
};

const MathKernels* portableKernels();
const MathKernels* avx2Kernels();    // null when not built for x86-64
const MathKernels* avx512Kernels();  // null when not built for x86-64

}  // namespace platform::dsp::mathkernels
