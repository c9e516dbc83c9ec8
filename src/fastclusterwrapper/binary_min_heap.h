#pragma once

#include <cstddef>
#include <utility>

namespace fastcluster {

// A min-heap of node ids keyed by a value array shared with the caller (each node's
// nearest-neighbour distance). The comparison rules below decide which of several equal
// distances comes to the top, so they are part of the linkage's result.
class binary_min_heap {
public:
    // heap: position → node (size entries, filled by the caller); position: node → position
    // (indexable by every node id); values: node → key.
    binary_min_heap(std::size_t* heap, std::size_t* position, double* values, std::size_t size)
        : heap_(heap), position_(position), values_(values), size_(size) {
        for (std::size_t p = 0; p < size_; ++p) position_[heap_[p]] = p;
        for (std::size_t p = size_ / 2; p-- > 0;) siftDown(p);
    }

    std::size_t top() const { return heap_[0]; }
    std::size_t size() const { return size_; }

    // For a node whose key grew.
    void siftDownTop() { siftDown(0); }

    void remove(std::size_t node) {
        const std::size_t p = position_[node];
        --size_;
        if (p == size_) return;
        const std::size_t moved = heap_[size_];
        place(moved, p);
        if (values_[moved] <= values_[node]) {
            siftUp(p);
        } else {
            siftDown(p);
        }
    }

    // `node` takes the position of `old` with the key `value`.
    void replace(std::size_t old, std::size_t node, double value) {
        const std::size_t p = position_[old];
        const double previous = values_[old];
        values_[node] = value;
        place(node, p);
        if (value <= previous) {
            siftUp(p);
        } else {
            siftDown(p);
        }
    }

private:
    double value(std::size_t p) const { return values_[heap_[p]]; }

    void place(std::size_t node, std::size_t p) {
        heap_[p] = node;
        position_[node] = p;
    }

    void swap(std::size_t a, std::size_t b) {
        std::swap(heap_[a], heap_[b]);
        position_[heap_[a]] = a;
        position_[heap_[b]] = b;
    }

    void siftUp(std::size_t p) {
        while (p > 0) {
            const std::size_t parent = (p - 1) / 2;
            if (!(value(p) < value(parent))) return;
            swap(p, parent);
            p = parent;
        }
    }

    void siftDown(std::size_t p) {
        for (std::size_t c = 2 * p + 1; c < size_; c = 2 * p + 1) {
            const bool hasRight = c + 1 < size_;
            if (value(c) >= value(p)) {
                if (!(hasRight && value(c + 1) < value(p))) return;
                ++c;
            } else if (hasRight && value(c + 1) < value(c)) {
                ++c;
            }
            swap(p, c);
            p = c;
        }
    }

    std::size_t* heap_;
    std::size_t* position_;
    double* values_;
    std::size_t size_;
};

}  // namespace fastcluster
