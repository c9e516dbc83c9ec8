#ifndef FASTCLUSTERWRAPPER_FASTCLUSTERWRAPPER_H
#define FASTCLUSTERWRAPPER_FASTCLUSTERWRAPPER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Centroid linkage of n vectors of dim doubles (X, row-major; read only).
 *
 * On success (status 0) the first 4(n - 1) values of Z hold one row per merge, in merge order:
 * the smaller and the larger merged node id, the Euclidean distance between the two centroids
 * and the number of input rows in the new cluster. Input rows are nodes 0 .. n - 1; merge s
 * forms node n + s. Distances may shrink from one row to the next (inversions).
 *
 * Status, tested in this order:
 *   1    X or Z is null
 *   0    n is 0 (nothing to do)
 *   1    dim is 0
 *   2    n or dim is 2^31 or more, or the working arrays would not fit in memory's address range
 *   3    zLen < 4n - 4
 *   0    n is 1 (nothing to do)
 *   4    a working array cannot be allocated
 *   5    a squared distance is NaN, or another standard-library failure
 *   255  any other failure
 * Z is written only on success; every failure leaves it untouched. Nothing is thrown.
 */
uint32_t fastcluster_compute_centroid_linkage(const double* X, uint64_t n, uint64_t dim, double* Z, uint64_t zLen);

#ifdef __cplusplus
}
#endif

#endif
