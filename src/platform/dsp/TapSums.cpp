// The tap sums for each instruction set: TapSums.inc compiled for portable code and, on x86-64,
// for AVX2 with FMA and for AVX-512 (SimdVectors.h).
#include "platform/dsp/TapSums.h"

#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/SimdVectors.h"

namespace platform::dsp {

namespace {

namespace portable {
using V = simd::portable::V;
#include "platform/dsp/TapSums.inc"
}  // namespace portable

#if defined(__x86_64__)
RAVIK_AVX2_BEGIN()
namespace avx2 {
using V = simd::avx2::V;
#include "platform/dsp/TapSums.inc"
}  // namespace avx2
RAVIK_AVX2_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {
using V = simd::avx512::V;
#include "platform/dsp/TapSums.inc"
}  // namespace avx512
RAVIK_AVX512_END()
#endif

}  // namespace

void sumTaps(const TapSums& sums) {
    switch (activeInstructionSet()) {
#if defined(__x86_64__)
        case InstructionSet::avx512:
            return avx512::sumTapsOver(sums);
        case InstructionSet::avx2:
            return avx2::sumTapsOver(sums);
#endif
        default:
            return portable::sumTapsOver(sums);
    }
}

}  // namespace platform::dsp
