#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace fastcluster {

// A 64-byte aligned array that reports a failed allocation as std::bad_alloc without going
// through the throwing allocator (so a request too large for the machine fails the same way
// everywhere, sanitizers included).
template <typename T>
class WorkArray {
public:
    explicit WorkArray(std::size_t count) : data_(static_cast<T*>(::operator new[](count * sizeof(T), alignment, std::nothrow))) {
        if (!data_) throw std::bad_alloc();
    }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }

private:
    static constexpr std::align_val_t alignment{64};
    struct Free {
        void operator()(T* p) const { ::operator delete[](p, alignment); }
    };
    std::unique_ptr<T, Free> data_;
};

// The vectors and member counts of the active nodes of a centroid linkage. Vectors live in
// slots of panels (platform::dsp's packed layout) so one kernel call measures a vector against
// every active node. After the first pass the input rows are laid out along their
// nearest-neighbour tree, so a panel holds similar vectors; a merged cluster takes over the slot
// of one part, the other slot becomes a hole, and holes are squeezed out in order now and then.
// Slot order is not node order: scans compare node ids themselves.
//
// When no distance can come out NaN (every input finite and far from overflow), a scan stops
// measuring a panel once all its candidates' partial sums exceed a distance already found: the
// partial sums only grow, so such a panel cannot hold the nearest node, and the result is the one
// the full scan gives.
class CentroidDissimilarity {
public:
    // Packs the n input rows (nodes 0 .. n - 1). Throws std::bad_alloc.
    CentroidDissimilarity(const double* X, std::size_t n, std::size_t dim);

    // Bytes of the working arrays for n rows of dim values; 0 when that count does not fit.
    static std::size_t workingBytes(std::size_t n, std::size_t dim);

    // For each row i = 1 .. n - 1: nearest[i] = the row j < i with the smallest squared
    // distance, the smallest j on ties, and distance[i] that distance. False when a distance is
    // NaN. Then lays the rows out for the scans (throws std::bad_alloc).
    bool initialNearestNeighbours(std::size_t* nearest, double* distance);

    // The active node below `limit` nearest to `node`, the smallest id on ties. False when a
    // distance is NaN. There must be such a node.
    bool nearestBelow(std::size_t node, std::size_t limit, std::size_t& nearest, double& distance);

    // Node j becomes the centroid of x and y (x's product fused), which stop being active.
    void merge(std::size_t x, std::size_t y, std::size_t j);

    double count(std::size_t node) const { return counts_[node]; }

private:
    double* lane(std::size_t slot);
    // Copies the slot's leading terms into its head panel.
    void copyHead(std::size_t slot);
    void placeRows(const std::size_t* order);
    void squeezeHoles();
    void scanPruned(std::size_t limit, std::size_t& nearest, double& distance);
    // Folds the valid lanes of a panel into the best (distance, node) so far.
    void nearestInPanel(std::size_t panel, std::size_t limit, double& best, std::size_t& bestNode) const;
    bool panelHasCandidate(std::size_t panel, std::size_t limit) const;
    // The smallest sum of the panel's candidates (infinity for none).
    double candidateMinimum(std::size_t panel, std::size_t limit) const;

    const double* X_;
    std::size_t n_;
    std::size_t dim_;
    std::size_t panelStride_;
    // Leading terms per lane kept twice: in the panels and in compact head panels of their own.
    std::size_t headDim_;
    std::size_t used_;
    std::size_t holes_ = 0;
    bool pruning_;
    WorkArray<double> panels_;
    WorkArray<double> heads_;
    WorkArray<double> distances_;
    WorkArray<double> vector_;
    WorkArray<double> counts_;
    WorkArray<std::size_t> slotNode_;
    WorkArray<std::size_t> nodeSlot_;
    WorkArray<std::size_t> candidates_;
    WorkArray<double> panelMinima_;
};

}  // namespace fastcluster
