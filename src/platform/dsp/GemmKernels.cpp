// The tile kernels for each instruction set: GemmTile.inc compiled for portable code and, on
// x86-64, for AVX2 with FMA and for AVX-512 (SimdVectors.h).
#include "platform/dsp/GemmKernels.h"

#include <utility>

#include "platform/dsp/SimdVectors.h"

namespace platform::dsp::gemmkernels {

namespace portable {
using V = simd::portable::V;
constexpr std::size_t tileRows = 4;
constexpr int widePanels[5] = {0, 4, 4, 4, 4};
#include "platform/dsp/GemmTile.inc"
}  // namespace portable

const KernelSet* portableKernels() {
    return portable::makeSet();
}

#if defined(__x86_64__)

RAVIK_AVX2_BEGIN()
namespace avx2 {
using V = simd::avx2::V;
// 6 rows by 2 vectors: 12 accumulators, 2 of B and a broadcast in 16 registers.
constexpr std::size_t tileRows = 6;
constexpr int widePanels[5] = {0, 3, 2, 1, 1};
#include "platform/dsp/GemmTile.inc"
}  // namespace avx2
RAVIK_AVX2_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {
using V = simd::avx512::V;
// 12 rows by 2 vectors: 24 accumulators, 2 of B and a broadcast in 32 registers.
constexpr std::size_t tileRows = 12;
constexpr int widePanels[5] = {0, 4, 4, 3, 3};
#include "platform/dsp/GemmTile.inc"
}  // namespace avx512
RAVIK_AVX512_END()

const KernelSet* avx2Kernels() {
    return avx2::makeSet();
}
const KernelSet* avx512Kernels() {
    return avx512::makeSet();
}

#else

const KernelSet* avx2Kernels() {
    return nullptr;
}
const KernelSet* avx512Kernels() {
    return nullptr;
}

#endif

}  // namespace platform::dsp::gemmkernels
