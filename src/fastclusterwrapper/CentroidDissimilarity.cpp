#include "fastclusterwrapper/CentroidDissimilarity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/dsp/SquaredDistance.h"

namespace fastcluster {

namespace {

constexpr std::size_t lanes = platform::dsp::distancePanelLanes;
// Rows measured at once in the first pass; the kernel's register tile.
constexpr std::size_t rowBlock = 4;
// The first pass keeps a chunk of panels of about this size in the core's cache while every later
// row is measured against it.
constexpr std::size_t chunkBytes = 512 * 1024;

std::size_t slotCapacity(std::size_t n) {
    return (n + lanes - 1) / lanes * lanes;
}

std::size_t chunkPanels(std::size_t dim) {
    return std::max<std::size_t>(1, chunkBytes / (dim * lanes * sizeof(double)));
}

std::size_t distanceCapacity(std::size_t n, std::size_t dim) {
    return std::max(slotCapacity(n), rowBlock * chunkPanels(dim) * lanes);
}

// a · b + c, or nothing when it leaves size_t.
bool multiplyAdd(std::size_t a, std::size_t b, std::size_t c, std::size_t& total) {
    std::size_t product;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &total);
}

}  // namespace

std::size_t CentroidDissimilarity::workingBytes(std::size_t n, std::size_t dim) {
    if (n > std::numeric_limits<std::size_t>::max() / 4 || dim > std::numeric_limits<std::size_t>::max() / lanes) return 0;
    const std::size_t slots = slotCapacity(n);
    std::size_t bytes = 0;
    std::size_t panelValues = 0;
    const bool fits = multiplyAdd(slots, dim, 0, panelValues) && multiplyAdd(panelValues, sizeof(double), 0, bytes) &&
                      multiplyAdd(distanceCapacity(n, dim) + dim + 2 * n, sizeof(double), bytes, bytes) &&
                      multiplyAdd(slots + 2 * n, sizeof(std::size_t), bytes, bytes);
    if (!fits || bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) return 0;
    return bytes;
}

CentroidDissimilarity::CentroidDissimilarity(const double* X, std::size_t n, std::size_t dim)
    : X_(X),
      n_(n),
      dim_(dim),
      panelStride_(dim * lanes),
      used_(n),
      panels_(slotCapacity(n) * dim),
      distances_(distanceCapacity(n, dim)),
      vector_(dim),
      counts_(2 * n),
      slotNode_(slotCapacity(n)),
      nodeSlot_(2 * n) {
    // Panel by panel, so the writes run through memory in order.
    const std::size_t slots = slotCapacity(n);
    for (std::size_t first = 0; first < slots; first += lanes) {
        double* panel = panels_.data() + first / lanes * panelStride_;
        for (std::size_t k = 0; k < dim; ++k) {
            for (std::size_t l = 0; l < lanes; ++l) panel[k * lanes + l] = first + l < n ? X[(first + l) * dim + k] : 0.0;
        }
    }
    for (std::size_t i = 0; i < slots; ++i) slotNode_[i] = i;
    for (std::size_t i = 0; i < n; ++i) {
        nodeSlot_[i] = i;
        counts_[i] = 1;
    }
}

double* CentroidDissimilarity::lane(std::size_t slot) {
    return panels_.data() + slot / lanes * panelStride_ + slot % lanes;
}

bool CentroidDissimilarity::initialNearestNeighbours(std::size_t* nearest, double* distance) {
    for (std::size_t i = 1; i < n_; ++i) {
        nearest[i] = 0;
        distance[i] = std::numeric_limits<double>::infinity();
    }
    const std::size_t panelCount = slotCapacity(n_) / lanes;
    const std::size_t chunk = chunkPanels(dim_);
    const std::size_t outStride = chunk * lanes;
    double* out = distances_.data();
    // Candidates are visited in increasing order within a row, so keeping the first of equal
    // distances keeps the smallest index.
    for (std::size_t p0 = 0; p0 < panelCount; p0 += chunk) {
        const std::size_t p1 = std::min(p0 + chunk, panelCount);
        const std::size_t first = p0 * lanes;
        for (std::size_t i0 = first + 1; i0 < n_; i0 += rowBlock) {
            const std::size_t rows = std::min(rowBlock, n_ - i0);
            const std::size_t last = i0 + rows - 1;
            const std::size_t pe = std::min(p1, (last - 1) / lanes + 1);
            platform::dsp::squaredDistancesToPanels(X_ + i0 * dim_, dim_, rows, panels_.data() + p0 * panelStride_, pe - p0, dim_, out,
                                                    outStride);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t i = i0 + r;
                const double* d = out + r * outStride;
                const std::size_t end = std::min(pe * lanes, i);
                double best = distance[i];
                std::size_t bestIndex = nearest[i];
                for (std::size_t j = first; j < end; ++j) {
                    const double dj = d[j - first];
                    if (std::isnan(dj)) return false;
                    if (dj < best) {
                        best = dj;
                        bestIndex = j;
                    }
                }
                distance[i] = best;
                nearest[i] = bestIndex;
            }
        }
    }
    return true;
}

bool CentroidDissimilarity::nearestBelow(std::size_t node, std::size_t limit, std::size_t& nearest, double& distance) {
    const double* source = lane(nodeSlot_[node]);
    for (std::size_t k = 0; k < dim_; ++k) vector_[k] = source[k * lanes];
    platform::dsp::squaredDistancesToPanels(vector_.data(), dim_, 1, panels_.data(), (used_ + lanes - 1) / lanes, dim_, distances_.data(),
                                            0);
    // The smallest distance and, among equal ones, the smallest id: what a scan in id order that
    // replaces only on a strictly smaller value finds.
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestNode = std::numeric_limits<std::size_t>::max();
    for (std::size_t slot = 0; slot < used_; ++slot) {
        const std::size_t candidate = slotNode_[slot];
        if (candidate >= limit) continue;
        const double d = distances_[slot];
        if (std::isnan(d)) return false;
        if (d < best || (d == best && candidate < bestNode)) {
            best = d;
            bestNode = candidate;
        }
    }
    nearest = bestNode;
    distance = best;
    return true;
}

void CentroidDissimilarity::merge(std::size_t x, std::size_t y, std::size_t j) {
    const std::size_t slot = nodeSlot_[x];
    double* target = lane(slot);
    platform::dsp::fusedWeightedMean(target, counts_[x], lane(nodeSlot_[y]), counts_[y], target, dim_, lanes);
    counts_[j] = counts_[x] + counts_[y];
    slotNode_[slot] = j;
    nodeSlot_[j] = slot;

    const std::size_t freed = nodeSlot_[y];
    const std::size_t last = --used_;
    if (freed != last) moveSlot(last, freed);
    double* vacated = lane(last);
    for (std::size_t k = 0; k < dim_; ++k) vacated[k * lanes] = 0;
}

void CentroidDissimilarity::moveSlot(std::size_t from, std::size_t to) {
    const double* source = lane(from);
    double* target = lane(to);
    for (std::size_t k = 0; k < dim_; ++k) target[k * lanes] = source[k * lanes];
    slotNode_[to] = slotNode_[from];
    nodeSlot_[slotNode_[to]] = to;
}

}  // namespace fastcluster
