// The tile kernels for each instruction set: GemmTile.inc compiled three times, for portable
// code (std::fma on one float at a time) and, on x86-64, for AVX2 with FMA and for AVX-512.
// Only the kernels themselves are built for the wider sets, so nothing else in the program can
// end up using instructions the CPU may lack.
#include "platform/dsp/GemmKernels.h"

#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::dsp::gemmkernels {

namespace portable {

struct V {
    using Reg = float;
    static constexpr std::size_t width = 1;
    static Reg zero() { return 0.0f; }
    static Reg load(const float* p) { return *p; }
    static Reg loadPartial(const float* p, std::size_t) { return *p; }
    static Reg broadcast(float x) { return x; }
    static Reg fma(Reg a, Reg b, Reg c) { return std::fma(a, b, c); }
    static Reg add(Reg a, Reg b) { return a + b; }
    static void store(float* p, Reg v) { *p = v; }
    static void storePartial(float* p, Reg v, std::size_t) { *p = v; }
};
constexpr std::size_t tileRows = 4;
constexpr int widePanels[5] = {0, 4, 4, 4, 4};
#include "platform/dsp/GemmTile.inc"

}  // namespace portable

const KernelSet* portableKernels() {
    return portable::makeSet();
}

#if defined(__x86_64__)

// Everything defined between the two builds for the instruction sets named.
#define RAVIK_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define RAVIK_TARGET_BEGIN(isa) RAVIK_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define RAVIK_TARGET_END() RAVIK_PRAGMA(clang attribute pop)
#else
#define RAVIK_TARGET_BEGIN(isa) RAVIK_PRAGMA(GCC push_options) RAVIK_PRAGMA(GCC target(isa))
#define RAVIK_TARGET_END() RAVIK_PRAGMA(GCC pop_options)
#endif

RAVIK_TARGET_BEGIN("avx2,fma")
namespace avx2 {

struct V {
    using Reg = __m256;
    static constexpr std::size_t width = 8;
    static Reg zero() { return _mm256_setzero_ps(); }
    static Reg load(const float* p) { return _mm256_loadu_ps(p); }
    static __m256i mask(std::size_t n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static Reg loadPartial(const float* p, std::size_t n) { return _mm256_maskload_ps(p, mask(n)); }
    static Reg broadcast(float x) { return _mm256_set1_ps(x); }
    static Reg fma(Reg a, Reg b, Reg c) { return _mm256_fmadd_ps(a, b, c); }
    static Reg add(Reg a, Reg b) { return _mm256_add_ps(a, b); }
    static void store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
    static void storePartial(float* p, Reg v, std::size_t n) { _mm256_maskstore_ps(p, mask(n), v); }
};
// 6 rows by 2 vectors: 12 accumulators, 2 of B and a broadcast in 16 registers.
constexpr std::size_t tileRows = 6;
constexpr int widePanels[5] = {0, 3, 2, 1, 1};
#include "platform/dsp/GemmTile.inc"

}  // namespace avx2
RAVIK_TARGET_END()

RAVIK_TARGET_BEGIN("avx512f,avx2,fma")
namespace avx512 {

struct V {
    using Reg = __m512;
    static constexpr std::size_t width = 16;
    static Reg zero() { return _mm512_setzero_ps(); }
    static Reg load(const float* p) { return _mm512_loadu_ps(p); }
    static __mmask16 mask(std::size_t n) { return static_cast<__mmask16>((1u << n) - 1); }
    static Reg loadPartial(const float* p, std::size_t n) { return _mm512_maskz_loadu_ps(mask(n), p); }
    static Reg broadcast(float x) { return _mm512_set1_ps(x); }
    static Reg fma(Reg a, Reg b, Reg c) { return _mm512_fmadd_ps(a, b, c); }
    static Reg add(Reg a, Reg b) { return _mm512_add_ps(a, b); }
    static void store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
    static void storePartial(float* p, Reg v, std::size_t n) { _mm512_mask_storeu_ps(p, mask(n), v); }
};
// 12 rows by 2 vectors: 24 accumulators, 2 of B and a broadcast in 32 registers.
constexpr std::size_t tileRows = 12;
constexpr int widePanels[5] = {0, 4, 4, 3, 3};
#include "platform/dsp/GemmTile.inc"

}  // namespace avx512
RAVIK_TARGET_END()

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
