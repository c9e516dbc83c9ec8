// The tile kernels for each instruction set: GemmTile.inc compiled for portable code and, on
// x86-64, for AVX2 with FMA and for AVX-512 (SimdVectors.h).
#include "platform/dsp/GemmKernels.h"

#include <cstdint>
#include <utility>

#include "platform/dsp/SimdVectors.h"

namespace platform::dsp::gemmkernels {

namespace {

// The elements outside whole 8 × 8 blocks (columns before j0, depths before p0) and whole blocks
// of 4 depths after them (columns j0 to j4, depths before p4).
void packTransposedEdges(const float* b, std::size_t ldb, std::size_t depth, std::size_t width, float* out, std::size_t nr, std::size_t p0,
                         std::size_t j0, std::size_t p4 = 0, std::size_t j4 = 0) {
    for (std::size_t p = 0; p < depth; ++p) {
        for (std::size_t j = p < p0 ? j0 : 0; j < width; ++j) {
            if (p < p4 && j == j0) j = j4;
            if (j < width) out[p * nr + j] = b[j * ldb + p];
        }
    }
}

}  // namespace

namespace portable {
using V = simd::portable::V;
void packTransposed(const float* b, std::size_t ldb, std::size_t depth, std::size_t width, float* out, std::size_t nr) {
    packTransposedEdges(b, ldb, depth, width, out, nr, 0, 0);
}
constexpr std::size_t tileRows = 4;
constexpr int widePanels[5] = {0, 4, 4, 4, 4};
constexpr std::size_t prefetchSteps = 0;
constexpr std::size_t prefetchASteps = 0;
constexpr std::size_t copyAPanels = 4;
#include "platform/dsp/GemmTile.inc"
}  // namespace portable

const KernelSet* portableKernels() {
    return portable::makeSet();
}

#if defined(__x86_64__)

RAVIK_AVX2_BEGIN()
namespace avx2 {
using V = simd::avx2::V;
// Eight rows of B's transpose at a time, turned in registers.
void packTransposed(const float* b, std::size_t ldb, std::size_t depth, std::size_t width, float* out, std::size_t nr) {
    const std::size_t p0 = depth / 8 * 8, j0 = width / 8 * 8;
    for (std::size_t j = 0; j < j0; j += 8) {
        const float* source = b + j * ldb;
        for (std::size_t p = 0; p < p0; p += 8) {
            __m256 r[8], t[8];
            for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(source + i * ldb + p);
            for (int i = 0; i < 8; i += 2) {
                t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
                t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
            }
            for (int h = 0; h < 8; h += 4) {
                r[h] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(1, 0, 1, 0));
                r[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], _MM_SHUFFLE(3, 2, 3, 2));
                r[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(1, 0, 1, 0));
                r[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], _MM_SHUFFLE(3, 2, 3, 2));
            }
            float* target = out + p * nr + j;
            for (int i = 0; i < 4; ++i) {
                _mm256_storeu_ps(target + i * nr, _mm256_permute2f128_ps(r[i], r[i + 4], 0x20));
                _mm256_storeu_ps(target + (i + 4) * nr, _mm256_permute2f128_ps(r[i], r[i + 4], 0x31));
            }
        }
    }
    // Four rows left over (a tile of rows of A has 6 or 12) are turned four by four, and two
    // more (the rest of a tile of 6) two by four.
    const std::size_t p4 = depth / 4 * 4, j4 = width - j0 >= 4 ? j0 + 4 : j0, j2 = width - j4 >= 2 ? j4 + 2 : j4;
    if (j4 > j0) {
        const float* source = b + j0 * ldb;
        for (std::size_t p = 0; p < p4; p += 4) {
            __m128 r0 = _mm_loadu_ps(source + p), r1 = _mm_loadu_ps(source + ldb + p), r2 = _mm_loadu_ps(source + 2 * ldb + p),
                   r3 = _mm_loadu_ps(source + 3 * ldb + p);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* target = out + p * nr + j0;
            _mm_storeu_ps(target, r0);
            _mm_storeu_ps(target + nr, r1);
            _mm_storeu_ps(target + 2 * nr, r2);
            _mm_storeu_ps(target + 3 * nr, r3);
        }
    }
    if (j2 > j4) {
        const float* source = b + j4 * ldb;
        for (std::size_t p = 0; p < p4; p += 4) {
            const __m128 r0 = _mm_loadu_ps(source + p), r1 = _mm_loadu_ps(source + ldb + p);
            const __m128 low = _mm_unpacklo_ps(r0, r1), high = _mm_unpackhi_ps(r0, r1);
            float* target = out + p * nr + j4;
            _mm_storel_pi(reinterpret_cast<__m64*>(target), low);
            _mm_storeh_pi(reinterpret_cast<__m64*>(target + nr), low);
            _mm_storel_pi(reinterpret_cast<__m64*>(target + 2 * nr), high);
            _mm_storeh_pi(reinterpret_cast<__m64*>(target + 3 * nr), high);
        }
    }
    packTransposedEdges(b, ldb, depth, width, out, nr, p0, j0, p4, j2);
}
// 6 rows by 2 vectors: 12 accumulators, 2 of B and a broadcast in 16 registers.
constexpr std::size_t tileRows = 6;
constexpr int widePanels[5] = {0, 3, 2, 1, 1};
// A step of a panel is one cache line; on processors with AVX2 alone, asking for B a few steps
// ahead keeps the tile's loads from waiting.
constexpr std::size_t prefetchSteps = 8;
// Asking for A as well costs these kernels more than it saves.
constexpr std::size_t prefetchASteps = 0;
// Six rows of A read in place are streams the processor fetches ahead well: copying them paid on
// no product measured, alone or shared among threads.
constexpr std::size_t copyAPanels = SIZE_MAX;
#include "platform/dsp/GemmTile.inc"
}  // namespace avx2
RAVIK_AVX2_END()

RAVIK_AVX512_BEGIN()
namespace avx512 {
using V = simd::avx512::V;
using avx2::packTransposed;
// 12 rows by 2 vectors: 24 accumulators, 2 of B and a broadcast in 32 registers.
constexpr std::size_t tileRows = 12;
constexpr int widePanels[5] = {0, 4, 4, 3, 3};
constexpr std::size_t prefetchSteps = 0;
// A deep product's rows of A come from memory on their first pass, and a tile reads a line of them
// every few steps: asking each step for A's values 32 steps on keeps the tile from waiting.
constexpr std::size_t prefetchASteps = 32;
// Twelve rows read in place, often a multiple of 4 KB apart, crowd the first-level cache's ways
// beside a panel: from 32 panels (1,024 columns) a copy of them pays, and shared among threads it
// pays by more.
constexpr std::size_t copyAPanels = 32;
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
