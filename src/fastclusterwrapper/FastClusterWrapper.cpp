#include "fastclusterwrapper/FastClusterWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <new>

#include "fastclusterwrapper/CentroidDissimilarity.h"
#include "fastclusterwrapper/binary_min_heap.h"

namespace fastcluster {

namespace {

enum Status : std::uint32_t { success = 0, nullPointer = 1, tooLarge = 2, outputTooShort = 3, outOfMemory = 4, failure = 5 };

constexpr std::uint64_t sizeLimit = std::uint64_t{1} << 31;

struct Merge {
    std::size_t x;
    std::size_t y;
    double distance;
};

// The generic algorithm with a nearest-neighbour heap. A merged cluster takes a fresh id above
// every active node, so a node only ever looks for neighbours below its own id, and a stale
// neighbour (one merged away) is repaired only when its node reaches the top of the heap; the
// candidate set only shrinks, so a stored distance is never too large.
Status centroidLinkage(const double* X, std::size_t n, std::size_t dim, double* Z) {
    CentroidDissimilarity nodes(X, n, dim);
    const std::size_t ids = 2 * n - 1;
    WorkArray<std::size_t> nearest(ids);
    WorkArray<double> distance(ids);
    WorkArray<unsigned char> active(ids);
    WorkArray<std::size_t> heapNodes(n - 1);
    WorkArray<std::size_t> heapPositions(ids);
    WorkArray<Merge> merges(n - 1);

    if (!nodes.initialNearestNeighbours(nearest.data(), distance.data())) return failure;
    for (std::size_t id = 0; id < ids; ++id) active[id] = id < n;
    for (std::size_t p = 0; p + 1 < n; ++p) heapNodes[p] = p + 1;
    binary_min_heap heap(heapNodes.data(), heapPositions.data(), distance.data(), n - 1);
    // The smallest active node; it has nothing below it, so it is the one active node off the heap.
    std::size_t head = 0;

    for (std::size_t s = 0; s + 1 < n; ++s) {
        const std::size_t j = n + s;
        std::size_t x = heap.top();
        while (!active[nearest[x]]) {
            if (!nodes.nearestBelow(x, x, nearest[x], distance[x])) return failure;
            heap.siftDownTop();
            x = heap.top();
        }
        const std::size_t y = nearest[x];
        active[x] = 0;
        active[y] = 0;
        merges[s] = {x, y, distance[x]};
        if (s + 2 == n) break;
        // Some active node remains below j, so the walk stops before it.
        const bool headMerged = y == head;
        if (headMerged) {
            while (!active[head]) ++head;
        }

        nodes.merge(x, y, j);
        active[j] = 1;
        if (!nodes.nearestBelow(j, j, nearest[j], distance[j])) return failure;
        heap.remove(headMerged ? head : y);
        heap.replace(x, j, distance[j]);
    }

    for (std::size_t s = 0; s + 1 < n; ++s) {
        const Merge& merge = merges[s];
        double* row = Z + 4 * s;
        row[0] = static_cast<double>(std::min(merge.x, merge.y));
        row[1] = static_cast<double>(std::max(merge.x, merge.y));
        row[2] = std::sqrt(merge.distance);
        row[3] = nodes.count(merge.x) + nodes.count(merge.y);
    }
    return success;
}

}  // namespace

}  // namespace fastcluster

extern "C" uint32_t fastcluster_compute_centroid_linkage(const double* X, uint64_t n, uint64_t dim, double* Z, uint64_t zLen) {
    using namespace fastcluster;
    if (X == nullptr || Z == nullptr) return nullPointer;
    if (n == 0) return success;
    if (dim == 0) return nullPointer;
    if (n >= sizeLimit || dim >= sizeLimit || CentroidDissimilarity::workingBytes(n, dim) == 0) return tooLarge;
    if (zLen < 4 * n - 4) return outputTooShort;
    if (n == 1) return success;
    try {
        return centroidLinkage(X, n, dim, Z);
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::exception&) {
        return failure;
    } catch (...) {
        return 255;
    }
}
