// The vector math for each instruction set: VectorMath.inc compiled for portable code and, on
// x86-64, for AVX2 with FMA and for AVX-512 (SimdVectors.h).
#include "platform/dsp/VectorMathKernels.h"

#include <limits>
#include <type_traits>

#include "platform/dsp/SimdVectors.h"

namespace platform::dsp::mathkernels {

namespace portable {
using V = simd::portable::V;
#include "platform/dsp/VectorMath.inc"
}  // namespace portable

const MathKernels* portableKernels() {
    return portable::makeSet();
}

#if defined(__x86_64__)

RAVIK_AVX2_BEGIN()
namespace avx2 {
using V = simd::avx2::V;
#include "platform/dsp/VectorMath.inc"
}  // namespace avx2
RAVIK_AVX2_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {
using V = simd::avx512::V;
#include "platform/dsp/VectorMath.inc"
}  // namespace avx512
RAVIK_AVX512_END()

const MathKernels* avx2Kernels() {
    return avx2::makeSet();
}
const MathKernels* avx512Kernels() {
    return avx512::makeSet();
}

#else

const MathKernels* avx2Kernels() {
    return nullptr;
}
const MathKernels* avx512Kernels() {
    return nullptr;
}

#endif

}  // namespace platform::dsp::mathkernels
