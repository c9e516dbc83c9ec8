#pragma once

#include <cstddef>

// The inner kernels of Gemm.cpp, one set per instruction set. A kernel computes one tile of C:
// up to R rows by P panels of `nr` columns, reading A where it lies and B from packed panels
// (for each k, nr consecutive values). Every kernel sums each element along k in order with
// fused multiply-adds, so all sets give the same results.
namespace platform::dsp::gemmkernels {

struct Tile {
    std::size_t depth = 0;     // k of this block
    const float* a = nullptr;  // element (i, p) of the block at a[i·lda + p], or a[p·lda + i] when transposed
    std::size_t lda = 0;
    const float* b = nullptr;  // the first panel; panel q at b + q·panelStride
    std::size_t panelStride = 0;
    std::size_t depthStride = 0;  // from one depth's values of a panel to the next's (nr when packed)
    float* c = nullptr;
    std::size_t ldc = 0;
    std::size_t rows = 0, columns = 0;  // how many of the tile's rows and columns exist
    const float* bias = nullptr;        // per column, added once (with the first block)
    const float* rowBias = nullptr;     // per row, likewise
    bool rectify = false;               // max(x, 0) on the values written (0 for NaN); the last block only
    bool stream = false;                // write past the caches (C is not read again soon); fence after
    bool accumulate = false;            // add to C instead of replacing it
};

using TileFunction = void (*)(const Tile&);

constexpr std::size_t maxTileRows = 12;

struct KernelSet {
    std::size_t tileRows = 0;    // mr: the rows of a full tile
    std::size_t panelWidth = 0;  // nr
    // full[t][r]: r rows (1..tileRows) by one panel; t = A transposed.
    TileFunction full[2][maxTileRows + 1] = {};
    // half[t][r]: the same over the panel's first nr / 2 columns alone, for a last panel no wider.
    TileFunction half[2][maxTileRows + 1] = {};
    // For products of few rows: wide[t][r][p] covers r rows (1..4) by p panels (1..widePanels[r]).
    TileFunction wide[2][5][5] = {};
    std::size_t widePanels[5] = {};
    // The panels a task takes past a block of A's rows (as given, not transposed) from which
    // copying the block into one stream pays; short of them the kernels read the rows in place.
    std::size_t copyAPanels = 0;
    void (*fence)() = nullptr;  // orders streamed writes before what follows
    // out[p·nr + j] = b[j·ldb + p] for p < depth, j < width: a panel from a transposed B.
    void (*packTransposed)(const float* b, std::size_t ldb, std::size_t depth, std::size_t width, float* out, std::size_t nr) = nullptr;
};

const KernelSet* portableKernels();
const KernelSet* avx2Kernels();    // null when not built for x86-64
const KernelSet* avx512Kernels();  // null when not built for x86-64

}  // namespace platform::dsp::gemmkernels
