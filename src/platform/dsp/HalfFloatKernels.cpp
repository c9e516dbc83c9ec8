// The half conversions for each instruction set: HalfFloat.inc compiled for portable code and,
// on x86-64, with the conversion instructions of F16C and AVX-512. Those round to nearest even
// whatever the rounding mode, keep subnormals and quieten NaNs keeping the payload's top bits, as
// halfFromFloat does. floatFromHalf widens exactly, a signalling NaN staying signalling, so the
// widening here clears the quiet bit the instruction sets on those.
#include "platform/dsp/HalfFloatKernels.h"

#include <cstring>

#include "platform/dsp/TargetRegion.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::dsp::halfkernels {

namespace portable {
struct Block {
    static constexpr std::size_t width = 1;
    static void toHalf(const float* s, Half* d) { *d = halfFromFloat(*s); }
    static void toFloat(const Half* s, float* d) { *d = floatFromHalf(*s); }
};
#include "platform/dsp/HalfFloat.inc"
}  // namespace portable

const HalfKernels* portableKernels() {
    return &portable::set;
}

#if defined(__x86_64__)

RAVIK_TARGET_BEGIN("avx2,fma,f16c")
namespace avx2 {
struct Block {
    static constexpr std::size_t width = 8;
    static void toHalf(const float* s, Half* d) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_cvtps_ph(_mm256_loadu_ps(s), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    static void toFloat(const Half* s, float* d) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m256i wide = _mm256_cvtepu16_epi32(h);
        const __m256i nanExponent = _mm256_cmpeq_epi32(_mm256_and_si256(wide, _mm256_set1_epi32(0x7E00)), _mm256_set1_epi32(0x7C00));
        const __m256i noPayload = _mm256_cmpeq_epi32(_mm256_and_si256(wide, _mm256_set1_epi32(0x1FF)), _mm256_setzero_si256());
        const __m256i signalling = _mm256_andnot_si256(noPayload, nanExponent);
        const __m256i bits = _mm256_castps_si256(_mm256_cvtph_ps(h));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm256_andnot_si256(_mm256_and_si256(signalling, _mm256_set1_epi32(0x400000)), bits));
    }
};
#include "platform/dsp/HalfFloat.inc"
}  // namespace avx2
RAVIK_TARGET_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {
struct Block {
    static constexpr std::size_t width = 16;
    static void toHalf(const float* s, Half* d) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                            _mm512_cvtps_ph(_mm512_loadu_ps(s), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    static void toFloat(const Half* s, float* d) {
        const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m512i wide = _mm512_cvtepu16_epi32(h);
        const __mmask16 signalling = _mm512_cmpeq_epi32_mask(_mm512_and_si512(wide, _mm512_set1_epi32(0x7E00)), _mm512_set1_epi32(0x7C00)) &
                                     _mm512_test_epi32_mask(wide, _mm512_set1_epi32(0x1FF));
        const __m512i bits = _mm512_castps_si512(_mm512_cvtph_ps(h));
        _mm512_storeu_si512(d, _mm512_mask_and_epi32(bits, signalling, bits, _mm512_set1_epi32(~0x400000)));
    }
};
#include "platform/dsp/HalfFloat.inc"
}  // namespace avx512
RAVIK_AVX512_END()

const HalfKernels* avx2Kernels() {
    return &avx2::set;
}
const HalfKernels* avx512Kernels() {
    return &avx512::set;
}

#else

const HalfKernels* avx2Kernels() {
    return nullptr;
}
const HalfKernels* avx512Kernels() {
    return nullptr;
}

#endif

}  // namespace platform::dsp::halfkernels
