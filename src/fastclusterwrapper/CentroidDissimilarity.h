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
// every active node; a merged cluster takes over the slot of one part and the other slot is
// refilled from the last one, so the slots stay dense. Slot order is not node order: scans
// compare node ids themselves.
class CentroidDissimilarity {
public:
    // Packs the n input rows (nodes 0 .. n - 1). Throws std::bad_alloc.
    CentroidDissimilarity(const double* X, std::size_t n, std::size_t dim);

    // Bytes of the working arrays for n rows of dim values; 0 when that count does not fit.
    static std::size_t workingBytes(std::size_t n, std::size_t dim);

    // For each row i = 1 .. n - 1: nearest[i] = the row j < i with the smallest squared
    // distance, the smallest j on ties, and distance[i] that distance. False when a distance is
    // NaN.
    bool initialNearestNeighbours(std::size_t* nearest, double* distance);

    // The active node below `limit` nearest to `node`, the smallest id on ties. False when a
    // distance is NaN. There must be such a node.
    bool nearestBelow(std::size_t node, std::size_t limit, std::size_t& nearest, double& distance);

    // Node j becomes the centroid of x and y (x's product fused), which stop being active.
    void merge(std::size_t x, std::size_t y, std::size_t j);

    double count(std::size_t node) const { return counts_[node]; }

private:
    double* lane(std::size_t slot);
    void moveSlot(std::size_t from, std::size_t to);

    const double* X_;
    std::size_t n_;
    std::size_t dim_;
    std::size_t panelStride_;
    std::size_t used_;
    WorkArray<double> panels_;
    WorkArray<double> distances_;
    WorkArray<double> vector_;
    WorkArray<double> counts_;
    WorkArray<std::size_t> slotNode_;
    WorkArray<std::size_t> nodeSlot_;
};

}  // namespace fastcluster
