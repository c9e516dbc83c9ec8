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

// Terms measured between two checks of a pruned scan.
constexpr std::size_t pruneBlock = 32;
// Leading terms that every candidate of a pruned scan gets, kept in compact panels of their own.
constexpr std::size_t headTerms = 16;
// Inputs up to this size keep every centroid, difference and sum free of NaN (sums may still
// overflow to infinity, which compares like any other distance).
constexpr double pruningLimit = 1e290;
constexpr std::size_t hole = std::numeric_limits<std::size_t>::max();

// a · b + c, or nothing when it leaves size_t.
bool multiplyAdd(std::size_t a, std::size_t b, std::size_t c, std::size_t& total) {
    std::size_t product;
    return !__builtin_mul_overflow(a, b, &product) && !__builtin_add_overflow(product, c, &total);
}

}  // namespace

std::size_t CentroidDissimilarity::workingBytes(std::size_t n, std::size_t dim) {
    if (n > std::numeric_limits<std::size_t>::max() / 8 || dim > std::numeric_limits<std::size_t>::max() / lanes) return 0;
    const std::size_t slots = slotCapacity(n);
    std::size_t bytes = 0;
    std::size_t panelValues = 0;
    const bool fits = multiplyAdd(slots, dim, 0, panelValues) && multiplyAdd(panelValues, sizeof(double), 0, bytes) &&
                      multiplyAdd(slots, std::min(headTerms, dim) * sizeof(double), bytes, bytes) &&
                      multiplyAdd(distanceCapacity(n, dim) + dim + 2 * n + slots / lanes, sizeof(double), bytes, bytes) &&
                      multiplyAdd(2 * slots + 5 * n, sizeof(std::size_t), bytes, bytes);
    if (!fits || bytes > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())) return 0;
    return bytes;
}

CentroidDissimilarity::CentroidDissimilarity(const double* X, std::size_t n, std::size_t dim)
    : X_(X),
      n_(n),
      dim_(dim),
      panelStride_(dim * lanes),
      headDim_(std::min(headTerms, dim)),
      used_(n),
      pruning_(true),
      panels_(slotCapacity(n) * dim),
      heads_(slotCapacity(n) * headDim_),
      distances_(distanceCapacity(n, dim)),
      vector_(dim),
      counts_(2 * n),
      slotNode_(slotCapacity(n)),
      nodeSlot_(2 * n),
      candidates_(slotCapacity(n) / lanes),
      panelMinima_(slotCapacity(n) / lanes) {
    for (std::size_t i = 0; i < n * dim && pruning_; ++i) pruning_ = std::abs(X[i]) <= pruningLimit;
    for (std::size_t i = 0; i < n; ++i) counts_[i] = 1;
    WorkArray<std::size_t> identity(n);
    for (std::size_t i = 0; i < n; ++i) identity[i] = i;
    placeRows(identity.data());
}

double* CentroidDissimilarity::lane(std::size_t slot) {
    return panels_.data() + slot / lanes * panelStride_ + slot % lanes;
}

void CentroidDissimilarity::copyHead(std::size_t slot) {
    const double* source = lane(slot);
    double* target = heads_.data() + slot / lanes * headDim_ * lanes + slot % lanes;
    for (std::size_t k = 0; k < headDim_; ++k) target[k * lanes] = source[k * lanes];
}

void CentroidDissimilarity::placeRows(const std::size_t* order) {
    // Panel by panel, so the writes run through memory in order.
    const std::size_t slots = slotCapacity(n_);
    for (std::size_t first = 0; first < slots; first += lanes) {
        double* panel = panels_.data() + first / lanes * panelStride_;
        for (std::size_t k = 0; k < dim_; ++k) {
            for (std::size_t l = 0; l < lanes; ++l) panel[k * lanes + l] = first + l < n_ ? X_[order[first + l] * dim_ + k] : 0.0;
        }
    }
    for (std::size_t s = 0; s < slots; ++s) {
        slotNode_[s] = s < n_ ? order[s] : hole;
        if (s < n_) nodeSlot_[order[s]] = s;
        copyHead(s);
    }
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
    if (!pruning_) return true;

    // Lay the rows out in depth-first order of the tree that joins each row to its nearest
    // predecessor, so neighbours share panels and a pruned scan can skip whole panels.
    WorkArray<std::size_t> firstChild(n_), nextSibling(n_), order(n_);
    for (std::size_t i = 0; i < n_; ++i) firstChild[i] = hole;
    for (std::size_t i = n_ - 1; i > 0; --i) {
        nextSibling[i] = firstChild[nearest[i]];
        firstChild[nearest[i]] = i;
    }
    std::size_t placed = 0;
    std::size_t node = 0;
    // Preorder without a stack: go down to the first child, else to the next sibling of the
    // nearest ancestor that has one.
    for (;;) {
        order[placed++] = node;
        if (firstChild[node] != hole) {
            node = firstChild[node];
            continue;
        }
        while (node != 0 && nextSibling[node] == hole) node = nearest[node];
        if (node == 0) break;
        node = nextSibling[node];
    }
    placeRows(order.data());
    return true;
}

bool CentroidDissimilarity::nearestBelow(std::size_t node, std::size_t limit, std::size_t& nearest, double& distance) {
    const double* source = lane(nodeSlot_[node]);
    for (std::size_t k = 0; k < dim_; ++k) vector_[k] = source[k * lanes];
    if (pruning_) {
        scanPruned(limit, nearest, distance);
        return true;
    }
    platform::dsp::squaredDistancesToPanels(vector_.data(), dim_, 1, panels_.data(), (used_ + lanes - 1) / lanes, dim_, distances_.data(),
                                            0);
    for (std::size_t s = 0; s < used_; ++s) {
        if (slotNode_[s] < limit && std::isnan(distances_[s])) return false;
    }
    // The smallest distance and, among equal ones, the smallest id: what a scan in id order that
    // replaces only on a strictly smaller value finds.
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestNode = hole;
    for (std::size_t p = 0; p < (used_ + lanes - 1) / lanes; ++p) nearestInPanel(p, limit, best, bestNode);
    nearest = bestNode;
    distance = best;
    return true;
}

bool CentroidDissimilarity::panelHasCandidate(std::size_t panel, std::size_t limit) const {
    for (std::size_t s = panel * lanes; s < (panel + 1) * lanes; ++s) {
        if (slotNode_[s] < limit) return true;
    }
    return false;
}

void CentroidDissimilarity::nearestInPanel(std::size_t panel, std::size_t limit, double& best, std::size_t& bestNode) const {
    for (std::size_t s = panel * lanes; s < (panel + 1) * lanes; ++s) {
        const std::size_t candidate = slotNode_[s];
        if (candidate >= limit) continue;
        const double d = distances_[s];
        if (d < best || (d == best && candidate < bestNode)) {
            best = d;
            bestNode = candidate;
        }
    }
}

double CentroidDissimilarity::candidateMinimum(std::size_t panel, std::size_t limit) const {
    double minimum = std::numeric_limits<double>::infinity();
    for (std::size_t s = panel * lanes; s < (panel + 1) * lanes; ++s) {
        const double d = slotNode_[s] < limit ? distances_[s] : std::numeric_limits<double>::infinity();
        minimum = d < minimum ? d : minimum;
    }
    return minimum;
}

void CentroidDissimilarity::scanPruned(std::size_t limit, std::size_t& nearest, double& distance) {
    std::size_t* candidates = candidates_.data();
    double* minima = panelMinima_.data();
    double* sums = distances_.data();
    std::size_t count = 0;
    for (std::size_t p = 0; p < (used_ + lanes - 1) / lanes; ++p) {
        if (!panelHasCandidate(p, limit)) continue;
        candidates[count++] = p;
        std::fill_n(sums + p * lanes, lanes, 0.0);
    }
    // The leading terms come from their own compact panels: every candidate needs them.
    platform::dsp::accumulateSquaredDistances(vector_.data(), heads_.data(), headDim_, candidates, count, 0, headDim_, sums);
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestNode = hole;
    if (headDim_ < dim_) {
        // Finish the panel whose candidate starts closest: its distances bound the rest.
        std::size_t seedPosition = 0;
        for (std::size_t i = 0; i < count; ++i) {
            minima[i] = candidateMinimum(candidates[i], limit);
            if (minima[i] < minima[seedPosition]) seedPosition = i;
        }
        const std::size_t seed = candidates[seedPosition];
        platform::dsp::accumulateSquaredDistances(vector_.data(), panels_.data(), dim_, &seed, 1, headDim_, dim_, sums);
        nearestInPanel(seed, limit, best, bestNode);
        // A panel stays while some candidate is not beyond the bound: a tie may still win on its id.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != seedPosition && minima[i] <= best) candidates[kept++] = candidates[i];
        }
        count = kept;
        for (std::size_t kBegin = headDim_, kEnd = 0; kBegin < dim_; kBegin = kEnd) {
            kEnd = std::min(kBegin + pruneBlock, dim_);
            platform::dsp::accumulateSquaredDistances(vector_.data(), panels_.data(), dim_, candidates, count, kBegin, kEnd, sums);
            if (kEnd == dim_) break;
            kept = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (candidateMinimum(candidates[i], limit) <= best) candidates[kept++] = candidates[i];
            }
            count = kept;
        }
    }
    for (std::size_t i = 0; i < count; ++i) nearestInPanel(candidates[i], limit, best, bestNode);
    nearest = bestNode;
    distance = best;
}

void CentroidDissimilarity::merge(std::size_t x, std::size_t y, std::size_t j) {
    const std::size_t slot = nodeSlot_[x], freed = nodeSlot_[y];
    double* target = lane(slot);
    platform::dsp::fusedWeightedMean(target, counts_[x], lane(freed), counts_[y], target, dim_, lanes);
    counts_[j] = counts_[x] + counts_[y];
    slotNode_[slot] = j;
    nodeSlot_[j] = slot;
    slotNode_[freed] = hole;
    double* vacated = lane(freed);
    for (std::size_t k = 0; k < dim_; ++k) vacated[k * lanes] = 0;
    copyHead(slot);
    copyHead(freed);
    if (++holes_ * 4 > used_) squeezeHoles();
}

void CentroidDissimilarity::squeezeHoles() {
    std::size_t kept = 0;
    for (std::size_t s = 0; s < used_; ++s) {
        const std::size_t node = slotNode_[s];
        if (node == hole) continue;
        if (kept != s) {
            const double* source = lane(s);
            double* target = lane(kept);
            for (std::size_t k = 0; k < dim_; ++k) target[k * lanes] = source[k * lanes];
            slotNode_[kept] = node;
            nodeSlot_[node] = kept;
            copyHead(kept);
        }
        ++kept;
    }
    for (std::size_t s = kept; s < used_; ++s) {
        slotNode_[s] = hole;
        double* vacated = lane(s);
        for (std::size_t k = 0; k < dim_; ++k) vacated[k * lanes] = 0;
        copyHead(s);
    }
    used_ = kept;
    holes_ = 0;
}

}  // namespace fastcluster
