#pragma once

#include <cstddef>

// Squared Euclidean distances in double precision between rows and rows packed into panels.
// Every distance is accumulated in index order with one fused multiply-add per term
// (sum = fma(d, d, sum), d = a[k] − b[k]): each vector lane computes one pair exactly as the
// scalar loop does, so the results are the same bits on every instruction set.
namespace platform::dsp {

// A panel holds distancePanelLanes rows side by side: element k of lane l sits at
// panel[k * distancePanelLanes + l], and panel p of a packed array starts at
// p * dim * distancePanelLanes.
inline constexpr std::size_t distancePanelLanes = 8;

enum class DistanceKernel { scalar, avx2, avx512 };

// The fastest kernel this processor runs.
DistanceKernel bestDistanceKernel();
bool isSupported(DistanceKernel kernel);

// For row r (dim contiguous values at rows + r * rowStride) and lane l of panel p:
// out[r * outStride + p * distancePanelLanes + l] = Σ_k (row[k] − lane[k])².
// The kernel must be supported.
void squaredDistancesToPanels(const double* rows, std::size_t rowStride, std::size_t rowCount, const double* panels, std::size_t panelCount,
                              std::size_t dim, double* out, std::size_t outStride, DistanceKernel kernel = bestDistanceKernel());

// Continues the sums of one row against listed panels over the terms kBegin ..< kEnd: for each
// p in panelIndices[0 ..< panelCount] and lane l, sums[p * distancePanelLanes + l] goes on
// accumulating (row[k] − lane[k])² in index order. Each panel of `panels` holds panelDim values
// per lane (kEnd <= panelDim), so a caller may keep leading terms in panels of their own. Sums
// started at 0 and continued over consecutive ranges equal the full distances bit for bit, and
// each partial sum is a lower bound of the next, so a caller can stop early on lanes already too
// far. The kernel must be supported.
void accumulateSquaredDistances(const double* row, const double* panels, std::size_t panelDim, const std::size_t* panelIndices,
                                std::size_t panelCount, std::size_t kBegin, std::size_t kEnd, double* sums,
                                DistanceKernel kernel = bestDistanceKernel());

// The count-weighted mean of two strided vectors with the first product fused:
// out[k * stride] = fma(a[k * stride], wa, b[k * stride] · wb) / (wa + wb) for k < n.
// out may be a or b.
void fusedWeightedMean(const double* a, double wa, const double* b, double wb, double* out, std::size_t n, std::size_t stride);

}  // namespace platform::dsp
