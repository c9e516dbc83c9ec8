#pragma once

// One vector type per instruction set, V, with the operations the kernels are written in
// (GemmTile.inc, VectorMath.inc): Reg and Mask, width; zero, set1, load, loadPartial (zeros
// beyond n), store, storePartial; add, sub, mul, div, fma (a·b + c, one rounding), max and min
// (as the x86 instructions: the second operand when either is NaN), abs, copySign; less, isNan,
// select(mask, a, b); deinterleave and interleave; aligned, stream (a full-width store past the caches, to an aligned address)
// and fence (orders streamed stores before later ones); prefetch (into the second-level cache);
// roundNearest, truncate, pow2 (2^n for an integral n in [−126, 127]), split (x = 2^e · m with m in
// [√½, √2) for a positive normal x); and
// Acc, sixteen double lanes that add the floats of a block of sixteen (lane j gets element j):
// accZero, accAdd, accAddSquares (lane j += (x_j − centre)²), their Partial forms for the first
// n < 16 elements, accStore. Each set does exactly the same arithmetic, so the kernels built on
// them agree bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/dsp/TargetRegion.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::dsp::simd {

// √½ rounded down to a float, as bits: split's mantissas start there.
constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;

// One float at a time, std::fma for the fused operations.
namespace portable {

struct V {
    using Reg = float;
    using Mask = bool;
    static constexpr std::size_t width = 1;
    static Reg zero() { return 0.0f; }
    static Reg set1(float x) { return x; }
    static Reg load(const float* p) { return *p; }
    static Reg loadPartial(const float* p, std::size_t n) { return n > 0 ? *p : 0.0f; }
    static void store(float* p, Reg v) { *p = v; }
    static bool aligned(const float*) { return true; }
    static void stream(float* p, Reg v) { *p = v; }
    static void fence() {}
    static void prefetch(const float*) {}
    static void storePartial(float* p, Reg v, std::size_t n) {
        if (n > 0) *p = v;
    }
    static Reg add(Reg a, Reg b) { return a + b; }
    static Reg sub(Reg a, Reg b) { return a - b; }
    static Reg mul(Reg a, Reg b) { return a * b; }
    static Reg div(Reg a, Reg b) { return a / b; }
    static Reg fma(Reg a, Reg b, Reg c) { return std::fma(a, b, c); }
    // As the x86 instructions: the second operand when either is NaN.
    static Reg max(Reg a, Reg b) { return a > b ? a : b; }
    static Reg min(Reg a, Reg b) { return a < b ? a : b; }
    static Reg abs(Reg a) { return std::fabs(a); }
    static Reg copySign(Reg magnitude, Reg sign) { return std::copysign(magnitude, sign); }
    static Mask less(Reg a, Reg b) { return a < b; }
    static Mask isNan(Reg a) { return a != a; }
    static Reg select(Mask m, Reg a, Reg b) { return m ? a : b; }
    static Reg roundNearest(Reg a) { return std::nearbyint(a); }
    static Reg truncate(Reg a) { return std::trunc(a); }
    // even and odd: the even and odd elements of the block a, b (element 0 of a first).
    static void deinterleave(Reg a, Reg b, Reg& even, Reg& odd) {
        even = a;
        odd = b;
    }
    // The inverse of deinterleave.
    static void interleave(Reg even, Reg odd, Reg& a, Reg& b) {
        a = even;
        b = odd;
    }
    static Reg pow2(Reg n) {
        const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static void split(Reg x, Reg& e, Reg& m) {
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // Wrapping, as the vector instructions do for any input.
        const std::uint32_t shifted = bits - static_cast<std::uint32_t>(sqrtHalfBits);
        e = static_cast<float>(static_cast<std::int32_t>(shifted) >> 23);
        bits = (shifted & 0x007fffffu) + static_cast<std::uint32_t>(sqrtHalfBits);
        std::memcpy(&m, &bits, sizeof m);
    }
    struct Acc {
        double lanes[16];
    };
    static Acc accZero() { return Acc{}; }
    static void accAdd(Acc& acc, const float* p) { accAddPartial(acc, p, 16); }
    static void accAddPartial(Acc& acc, const float* p, std::size_t n) {
        for (std::size_t j = 0; j < n; ++j) acc.lanes[j] += static_cast<double>(p[j]);
    }
    static void accAddSquares(Acc& acc, const float* p, double centre) { accAddSquaresPartial(acc, p, 16, centre); }
    static void accAddSquaresPartial(Acc& acc, const float* p, std::size_t n, double centre) {
        for (std::size_t j = 0; j < n; ++j) {
            const double d = static_cast<double>(p[j]) - centre;
            acc.lanes[j] = std::fma(d, d, acc.lanes[j]);
        }
    }
    static void accStore(const Acc& acc, double* out) { std::memcpy(out, acc.lanes, sizeof acc.lanes); }
};

}  // namespace portable

#if defined(__x86_64__)

RAVIK_AVX2_BEGIN()
namespace avx2 {

struct V {
    using Reg = __m256;
    using Mask = __m256;
    static constexpr std::size_t width = 8;
    static __m256i lanes(std::size_t n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static Reg zero() { return _mm256_setzero_ps(); }
    static Reg set1(float x) { return _mm256_set1_ps(x); }
    static Reg load(const float* p) { return _mm256_loadu_ps(p); }
    static Reg loadPartial(const float* p, std::size_t n) { return _mm256_maskload_ps(p, lanes(n)); }
    static void store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
    static bool aligned(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % 32 == 0; }
    static void stream(float* p, Reg v) { _mm256_stream_ps(p, v); }
    static void fence() { _mm_sfence(); }
    static void prefetch(const float* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T1); }
    static void storePartial(float* p, Reg v, std::size_t n) { _mm256_maskstore_ps(p, lanes(n), v); }
    static Reg add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm256_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
    static Reg div(Reg a, Reg b) { return _mm256_div_ps(a, b); }
    static Reg fma(Reg a, Reg b, Reg c) { return _mm256_fmadd_ps(a, b, c); }
    static Reg max(Reg a, Reg b) { return _mm256_max_ps(a, b); }
    static Reg min(Reg a, Reg b) { return _mm256_min_ps(a, b); }
    static Reg sign() { return _mm256_set1_ps(-0.0f); }
    static Reg abs(Reg a) { return _mm256_andnot_ps(sign(), a); }
    static Reg copySign(Reg magnitude, Reg s) { return _mm256_or_ps(_mm256_andnot_ps(sign(), magnitude), _mm256_and_ps(sign(), s)); }
    static Mask less(Reg a, Reg b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static Mask isNan(Reg a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
    static Reg select(Mask m, Reg a, Reg b) { return _mm256_blendv_ps(b, a, m); }
    static Reg roundNearest(Reg a) { return _mm256_round_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static Reg truncate(Reg a) { return _mm256_round_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static Reg pow2(Reg n) {
        return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23));
    }
    static void split(Reg x, Reg& e, Reg& m) {
        const __m256i shifted = _mm256_sub_epi32(_mm256_castps_si256(x), _mm256_set1_epi32(sqrtHalfBits));
        e = _mm256_cvtepi32_ps(_mm256_srai_epi32(shifted, 23));
        m = _mm256_castsi256_ps(
            _mm256_add_epi32(_mm256_and_si256(shifted, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(sqrtHalfBits)));
    }
    static void deinterleave(Reg a, Reg b, Reg& even, Reg& odd) {
        // Within each 128-bit half, then the 64-bit quarters put in order.
        even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8));
        odd = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8));
    }
    static void interleave(Reg even, Reg odd, Reg& a, Reg& b) {
        const Reg low = _mm256_unpacklo_ps(even, odd), high = _mm256_unpackhi_ps(even, odd);
        a = _mm256_permute2f128_ps(low, high, 0x20);
        b = _mm256_permute2f128_ps(low, high, 0x31);
    }
    struct Acc {
        __m256d part[4];  // lanes 0-3, 4-7, 8-11, 12-15
    };
    static Acc accZero() { return Acc{{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()}}; }
    static void widen(const float* p, std::size_t n, __m256d out[4]) {
        const Reg a = n >= 16 ? load(p) : loadPartial(p, n < 8 ? n : 8);
        const Reg b = n >= 16 ? load(p + 8) : (n > 8 ? loadPartial(p + 8, n - 8) : zero());
        out[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
        out[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
        out[2] = _mm256_cvtps_pd(_mm256_castps256_ps128(b));
        out[3] = _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1));
    }
    static void accAdd(Acc& acc, const float* p) { accAddPartial(acc, p, 16); }
    static void accAddPartial(Acc& acc, const float* p, std::size_t n) {
        __m256d x[4];
        widen(p, n, x);
        for (int g = 0; g < 4; ++g) acc.part[g] = _mm256_add_pd(acc.part[g], x[g]);
    }
    static void accAddSquares(Acc& acc, const float* p, double centre) { accAddSquaresPartial(acc, p, 16, centre); }
    static void accAddSquaresPartial(Acc& acc, const float* p, std::size_t n, double centre) {
        __m256d x[4];
        widen(p, n, x);
        const __m256d c = _mm256_set1_pd(centre), count = _mm256_set1_pd(static_cast<double>(n));
        for (int g = 0; g < 4; ++g) {
            const __m256d index = _mm256_setr_pd(4.0 * g, 4.0 * g + 1, 4.0 * g + 2, 4.0 * g + 3);
            const __m256d d = _mm256_and_pd(_mm256_sub_pd(x[g], c), _mm256_cmp_pd(index, count, _CMP_LT_OQ));
            acc.part[g] = _mm256_fmadd_pd(d, d, acc.part[g]);
        }
    }
    static void accStore(const Acc& acc, double* out) {
        for (int g = 0; g < 4; ++g) _mm256_storeu_pd(out + 4 * g, acc.part[g]);
    }
};

}  // namespace avx2
RAVIK_AVX2_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {

struct V {
    using Reg = __m512;
    using Mask = __mmask16;
    static constexpr std::size_t width = 16;
    static __mmask16 lanes(std::size_t n) { return static_cast<__mmask16>((1u << n) - 1); }
    static Reg zero() { return _mm512_setzero_ps(); }
    static Reg set1(float x) { return _mm512_set1_ps(x); }
    static Reg load(const float* p) { return _mm512_loadu_ps(p); }
    static Reg loadPartial(const float* p, std::size_t n) { return _mm512_maskz_loadu_ps(lanes(n), p); }
    static void store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
    static bool aligned(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }
    static void stream(float* p, Reg v) { _mm512_stream_ps(p, v); }
    static void fence() { _mm_sfence(); }
    static void prefetch(const float* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T1); }
    static void storePartial(float* p, Reg v, std::size_t n) { _mm512_mask_storeu_ps(p, lanes(n), v); }
    static Reg add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm512_sub_ps(a, b); }
    static Reg mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
    static Reg div(Reg a, Reg b) { return _mm512_div_ps(a, b); }
    static Reg fma(Reg a, Reg b, Reg c) { return _mm512_fmadd_ps(a, b, c); }
    static Reg max(Reg a, Reg b) { return _mm512_max_ps(a, b); }
    static Reg min(Reg a, Reg b) { return _mm512_min_ps(a, b); }
    static Reg abs(Reg a) { return _mm512_abs_ps(a); }
    static Reg copySign(Reg magnitude, Reg s) {
        const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
        return _mm512_castsi512_ps(
            _mm512_or_si512(_mm512_andnot_si512(sign, _mm512_castps_si512(magnitude)), _mm512_and_si512(sign, _mm512_castps_si512(s))));
    }
    static Mask less(Reg a, Reg b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static Mask isNan(Reg a) { return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q); }
    static Reg select(Mask m, Reg a, Reg b) { return _mm512_mask_blend_ps(m, b, a); }
    static Reg roundNearest(Reg a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static Reg truncate(Reg a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static Reg pow2(Reg n) {
        return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23));
    }
    static void split(Reg x, Reg& e, Reg& m) {
        const __m512i shifted = _mm512_sub_epi32(_mm512_castps_si512(x), _mm512_set1_epi32(sqrtHalfBits));
        e = _mm512_cvtepi32_ps(_mm512_srai_epi32(shifted, 23));
        m = _mm512_castsi512_ps(
            _mm512_add_epi32(_mm512_and_si512(shifted, _mm512_set1_epi32(0x007fffff)), _mm512_set1_epi32(sqrtHalfBits)));
    }
    static void deinterleave(Reg a, Reg b, Reg& even, Reg& odd) {
        const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        even = _mm512_permutex2var_ps(a, evens, b);
        odd = _mm512_permutex2var_ps(a, _mm512_add_epi32(evens, _mm512_set1_epi32(1)), b);
    }
    static void interleave(Reg even, Reg odd, Reg& a, Reg& b) {
        const __m512i low = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        a = _mm512_permutex2var_ps(even, low, odd);
        b = _mm512_permutex2var_ps(even, _mm512_add_epi32(low, _mm512_set1_epi32(8)), odd);
    }
    struct Acc {
        __m512d low, high;  // lanes 0-7, 8-15
    };
    static Acc accZero() { return Acc{_mm512_setzero_pd(), _mm512_setzero_pd()}; }
    static void widen(Reg v, __m512d& low, __m512d& high) {
        low = _mm512_cvtps_pd(_mm512_castps512_ps256(v));
        high = _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    }
    static void accAdd(Acc& acc, const float* p) { accAddPartial(acc, p, 16); }
    static void accAddPartial(Acc& acc, const float* p, std::size_t n) {
        __m512d low, high;
        widen(n >= 16 ? load(p) : loadPartial(p, n), low, high);
        acc.low = _mm512_add_pd(acc.low, low);
        acc.high = _mm512_add_pd(acc.high, high);
    }
    static void accAddSquares(Acc& acc, const float* p, double centre) { accAddSquaresPartial(acc, p, 16, centre); }
    static void accAddSquaresPartial(Acc& acc, const float* p, std::size_t n, double centre) {
        __m512d low, high;
        widen(n >= 16 ? load(p) : loadPartial(p, n), low, high);
        const __m512d c = _mm512_set1_pd(centre);
        const __mmask8 lowLanes = static_cast<__mmask8>(n >= 8 ? 0xFF : (1u << n) - 1);
        const __mmask8 highLanes = static_cast<__mmask8>(n >= 16 ? 0xFF : n > 8 ? (1u << (n - 8)) - 1 : 0);
        low = _mm512_maskz_sub_pd(lowLanes, low, c);
        high = _mm512_maskz_sub_pd(highLanes, high, c);
        acc.low = _mm512_fmadd_pd(low, low, acc.low);
        acc.high = _mm512_fmadd_pd(high, high, acc.high);
    }
    static void accStore(const Acc& acc, double* out) {
        _mm512_storeu_pd(out, acc.low);
        _mm512_storeu_pd(out + 8, acc.high);
    }
};

}  // namespace avx512
RAVIK_AVX512_END()

#endif

}  // namespace platform::dsp::simd
