#include "platform/dsp/Transpose.h"

#include <algorithm>

#include "platform/dsp/GemmKernels.h"
#include "platform/dsp/InstructionSet.h"

namespace platform::dsp {

void transpose(const float* a, std::size_t rows, std::size_t columns, std::size_t aStride, float* out, std::size_t outStride) {
    // The products' packing turns blocks of 8 × 8 in registers (a copy, so the bits are kept), a
    // tile at a time so both the reads and the writes stay within a few cache lines. Rows of out
    // a multiple of 2 KB apart share few cache sets: a tile then writes only eight of them.
    const auto& ks = activeKernels(gemmkernels::portableKernels, gemmkernels::avx2Kernels, gemmkernels::avx512Kernels);
    const bool aliased = outStride % 512 == 0;
    const std::size_t rowTile = aliased ? 64 : 32, columnTile = aliased ? 8 : 32;
    for (std::size_t r0 = 0; r0 < rows; r0 += rowTile) {
        const std::size_t r1 = std::min(rows, r0 + rowTile);
        for (std::size_t c0 = 0; c0 < columns; c0 += columnTile) {
            const std::size_t c1 = std::min(columns, c0 + columnTile);
            ks.packTransposed(a + r0 * aStride + c0, aStride, c1 - c0, r1 - r0, out + c0 * outStride + r0, outStride);
        }
    }
}

}  // namespace platform::dsp
