#include "platform/dsp/SquaredDistance.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RAVIK_DISTANCE_X86 1
#endif

// Register tiles: a few rows against a few panels at once, so every loaded panel vector and every
// broadcast row element serves several independent sums. The loops over k stay in index order.

namespace platform::dsp {

namespace {

constexpr std::size_t lanes = distancePanelLanes;

void distancesScalar(const double* rows, std::size_t rowStride, std::size_t rowCount, const double* panels, std::size_t panelCount,
                     std::size_t dim, double* out, std::size_t outStride) {
    const std::size_t panelStride = dim * lanes;
    for (std::size_t r = 0; r < rowCount; ++r) {
        const double* row = rows + r * rowStride;
        for (std::size_t p = 0; p < panelCount; ++p) {
            double sums[lanes] = {};
            const double* panel = panels + p * panelStride;
            for (std::size_t k = 0; k < dim; ++k) {
                for (std::size_t l = 0; l < lanes; ++l) {
                    const double d = row[k] - panel[k * lanes + l];
                    sums[l] = std::fma(d, d, sums[l]);
                }
            }
            for (std::size_t l = 0; l < lanes; ++l) out[r * outStride + p * lanes + l] = sums[l];
        }
    }
}

void accumulateScalar(const double* row, const double* panels, std::size_t panelDim, const std::size_t* panelIndices,
                      std::size_t panelCount, std::size_t kBegin, std::size_t kEnd, double* sums) {
    for (std::size_t i = 0; i < panelCount; ++i) {
        const double* panel = panels + panelIndices[i] * panelDim * lanes;
        double* sum = sums + panelIndices[i] * lanes;
        for (std::size_t k = kBegin; k < kEnd; ++k) {
            for (std::size_t l = 0; l < lanes; ++l) {
                const double d = row[k] - panel[k * lanes + l];
                sum[l] = std::fma(d, d, sum[l]);
            }
        }
    }
}

void weightedMeanScalar(const double* a, double wa, const double* b, double wb, double* out, std::size_t n, std::size_t stride) {
    const double total = wa + wb;
    for (std::size_t k = 0; k < n; ++k) out[k * stride] = std::fma(a[k * stride], wa, b[k * stride] * wb) / total;
}

#if RAVIK_DISTANCE_X86

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// R rows against P panels; one 8-lane vector per panel.
template <int R, int P>
__attribute__((target("avx512f"))) void tileAvx512(const double* rows, std::size_t rowStride, const double* panels, std::size_t dim,
                                                   double* out, std::size_t outStride) {
    const std::size_t panelStride = dim * lanes;
    __m512d acc[R][P];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int q = 0; q < P; ++q) acc[r][q] = _mm512_setzero_pd();
    for (std::size_t k = 0; k < dim; ++k) {
        __m512d lane[P];
#pragma GCC unroll 8
        for (int q = 0; q < P; ++q) lane[q] = _mm512_loadu_pd(panels + q * panelStride + k * lanes);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m512d x = _mm512_set1_pd(rows[r * rowStride + k]);
#pragma GCC unroll 8
            for (int q = 0; q < P; ++q) {
                const __m512d d = _mm512_sub_pd(x, lane[q]);
                acc[r][q] = _mm512_fmadd_pd(d, d, acc[r][q]);
            }
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int q = 0; q < P; ++q) _mm512_storeu_pd(out + r * outStride + q * lanes, acc[r][q]);
}

// R rows against P panels; two 4-lane vectors per panel.
template <int R, int P>
__attribute__((target("avx2,fma"))) void tileAvx2(const double* rows, std::size_t rowStride, const double* panels, std::size_t dim,
                                                  double* out, std::size_t outStride) {
    const std::size_t panelStride = dim * lanes;
    __m256d acc[R][2 * P];
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int q = 0; q < 2 * P; ++q) acc[r][q] = _mm256_setzero_pd();
    for (std::size_t k = 0; k < dim; ++k) {
        __m256d lane[2 * P];
#pragma GCC unroll 8
        for (int q = 0; q < 2 * P; ++q) lane[q] = _mm256_loadu_pd(panels + (q / 2) * panelStride + k * lanes + (q % 2) * 4);
#pragma GCC unroll 8
        for (int r = 0; r < R; ++r) {
            const __m256d x = _mm256_set1_pd(rows[r * rowStride + k]);
#pragma GCC unroll 8
            for (int q = 0; q < 2 * P; ++q) {
                const __m256d d = _mm256_sub_pd(x, lane[q]);
                acc[r][q] = _mm256_fmadd_pd(d, d, acc[r][q]);
            }
        }
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r)
#pragma GCC unroll 8
        for (int q = 0; q < 2 * P; ++q) _mm256_storeu_pd(out + r * outStride + q * 4, acc[r][q]);
}

// One row against P listed panels, continuing their sums over kBegin ..< kEnd.
template <int P>
__attribute__((target("avx512f"))) void continueAvx512(const double* row, const double* panels, std::size_t panelDim,
                                                       const std::size_t* indices, std::size_t kBegin, std::size_t kEnd, double* sums) {
    const double* base[P];
    __m512d acc[P];
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
        base[q] = panels + indices[q] * panelDim * lanes;
        acc[q] = _mm512_loadu_pd(sums + indices[q] * lanes);
    }
    for (std::size_t k = kBegin; k < kEnd; ++k) {
        const __m512d x = _mm512_set1_pd(row[k]);
#pragma GCC unroll 8
        for (int q = 0; q < P; ++q) {
            const __m512d d = _mm512_sub_pd(x, _mm512_loadu_pd(base[q] + k * lanes));
            acc[q] = _mm512_fmadd_pd(d, d, acc[q]);
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) _mm512_storeu_pd(sums + indices[q] * lanes, acc[q]);
}

// One row against P listed panels, continuing their sums over kBegin ..< kEnd.
template <int P>
__attribute__((target("avx2,fma"))) void continueAvx2(const double* row, const double* panels, std::size_t panelDim,
                                                      const std::size_t* indices, std::size_t kBegin, std::size_t kEnd, double* sums) {
    const double* base[P];
    __m256d acc[2 * P];
#pragma GCC unroll 8
    for (int q = 0; q < P; ++q) {
        base[q] = panels + indices[q] * panelDim * lanes;
        acc[2 * q] = _mm256_loadu_pd(sums + indices[q] * lanes);
        acc[2 * q + 1] = _mm256_loadu_pd(sums + indices[q] * lanes + 4);
    }
    for (std::size_t k = kBegin; k < kEnd; ++k) {
        const __m256d x = _mm256_set1_pd(row[k]);
#pragma GCC unroll 8
        for (int q = 0; q < 2 * P; ++q) {
            const __m256d d = _mm256_sub_pd(x, _mm256_loadu_pd(base[q / 2] + k * lanes + (q % 2) * 4));
            acc[q] = _mm256_fmadd_pd(d, d, acc[q]);
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < 2 * P; ++q) _mm256_storeu_pd(sums + indices[q / 2] * lanes + (q % 2) * 4, acc[q]);
}

using Tile = void (*)(const double* rows, std::size_t rowStride, const double* panels, std::size_t dim, double* out, std::size_t outStride);

// Blocks of four rows against blocks of `wide` panels, then the leftover panels and rows with
// narrower tiles. The tiles are large enough that calling them costs nothing measurable.
template <std::size_t wide, Tile rowsByWide, Tile rowsByOne, std::size_t singleWide, Tile oneByWide, Tile oneByOne>
void tiledDistances(const double* rows, std::size_t rowStride, std::size_t rowCount, const double* panels, std::size_t panelCount,
                    std::size_t dim, double* out, std::size_t outStride) {
    const std::size_t panelStride = dim * lanes;
    std::size_t r = 0;
    for (; r + 4 <= rowCount; r += 4) {
        const double* row = rows + r * rowStride;
        double* o = out + r * outStride;
        std::size_t p = 0;
        for (; p + wide <= panelCount; p += wide) rowsByWide(row, rowStride, panels + p * panelStride, dim, o + p * lanes, outStride);
        for (; p < panelCount; ++p) rowsByOne(row, rowStride, panels + p * panelStride, dim, o + p * lanes, outStride);
    }
    for (; r < rowCount; ++r) {
        const double* row = rows + r * rowStride;
        double* o = out + r * outStride;
        std::size_t p = 0;
        for (; p + singleWide <= panelCount; p += singleWide)
            oneByWide(row, rowStride, panels + p * panelStride, dim, o + p * lanes, outStride);
        for (; p < panelCount; ++p) oneByOne(row, rowStride, panels + p * panelStride, dim, o + p * lanes, outStride);
    }
}

using Continuation = void (*)(const double* row, const double* panels, std::size_t panelDim, const std::size_t* indices, std::size_t kBegin,
                              std::size_t kEnd, double* sums);

template <std::size_t wide, Continuation byWide, Continuation byOne>
void continueListed(const double* row, const double* panels, std::size_t panelDim, const std::size_t* panelIndices, std::size_t panelCount,
                    std::size_t kBegin, std::size_t kEnd, double* sums) {
    std::size_t i = 0;
    for (; i + wide <= panelCount; i += wide) byWide(row, panels, panelDim, panelIndices + i, kBegin, kEnd, sums);
    for (; i < panelCount; ++i) byOne(row, panels, panelDim, panelIndices + i, kBegin, kEnd, sums);
}

// The same loop as the scalar one; compiled for FMA, std::fma becomes one instruction.
__attribute__((target("fma"))) void weightedMeanFma(const double* a, double wa, const double* b, double wb, double* out, std::size_t n,
                                                    std::size_t stride) {
    const double total = wa + wb;
    for (std::size_t k = 0; k < n; ++k) out[k * stride] = std::fma(a[k * stride], wa, b[k * stride] * wb) / total;
}

#pragma GCC diagnostic pop

#endif

}  // namespace

bool isSupported(DistanceKernel kernel) {
    switch (kernel) {
        case DistanceKernel::scalar:
            return true;
#if RAVIK_DISTANCE_X86
        case DistanceKernel::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case DistanceKernel::avx512:
            return __builtin_cpu_supports("avx512f");
#else
        case DistanceKernel::avx2:
        case DistanceKernel::avx512:
            return false;
#endif
    }
    return false;
}

DistanceKernel bestDistanceKernel() {
    static const DistanceKernel best = isSupported(DistanceKernel::avx512) ? DistanceKernel::avx512
                                       : isSupported(DistanceKernel::avx2) ? DistanceKernel::avx2
                                                                           : DistanceKernel::scalar;
    return best;
}

void squaredDistancesToPanels(const double* rows, std::size_t rowStride, std::size_t rowCount, const double* panels, std::size_t panelCount,
                              std::size_t dim, double* out, std::size_t outStride, DistanceKernel kernel) {
    switch (kernel) {
#if RAVIK_DISTANCE_X86
        case DistanceKernel::avx512:
            tiledDistances<4, tileAvx512<4, 4>, tileAvx512<4, 1>, 8, tileAvx512<1, 8>, tileAvx512<1, 1>>(rows, rowStride, rowCount, panels,
                                                                                                         panelCount, dim, out, outStride);
            return;
        case DistanceKernel::avx2:
            tiledDistances<1, tileAvx2<4, 1>, tileAvx2<4, 1>, 4, tileAvx2<1, 4>, tileAvx2<1, 1>>(rows, rowStride, rowCount, panels,
                                                                                                 panelCount, dim, out, outStride);
            return;
#endif
        default:
            distancesScalar(rows, rowStride, rowCount, panels, panelCount, dim, out, outStride);
            return;
    }
}

void accumulateSquaredDistances(const double* row, const double* panels, std::size_t panelDim, const std::size_t* panelIndices,
                                std::size_t panelCount, std::size_t kBegin, std::size_t kEnd, double* sums, DistanceKernel kernel) {
    switch (kernel) {
#if RAVIK_DISTANCE_X86
        case DistanceKernel::avx512:
            continueListed<8, continueAvx512<8>, continueAvx512<1>>(row, panels, panelDim, panelIndices, panelCount, kBegin, kEnd, sums);
            return;
        case DistanceKernel::avx2:
            continueListed<4, continueAvx2<4>, continueAvx2<1>>(row, panels, panelDim, panelIndices, panelCount, kBegin, kEnd, sums);
            return;
#endif
        default:
            accumulateScalar(row, panels, panelDim, panelIndices, panelCount, kBegin, kEnd, sums);
            return;
    }
}

void fusedWeightedMean(const double* a, double wa, const double* b, double wb, double* out, std::size_t n, std::size_t stride) {
#if RAVIK_DISTANCE_X86
    static const bool hasFma = __builtin_cpu_supports("fma");
    if (hasFma) {
        weightedMeanFma(a, wa, b, wb, out, n, stride);
        return;
    }
#endif
    weightedMeanScalar(a, wa, b, wb, out, n, stride);
}

}  // namespace platform::dsp
