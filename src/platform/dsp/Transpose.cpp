#include "platform/dsp/Transpose.h"

#include <algorithm>

namespace platform::dsp {

void transpose(const float* a, std::size_t rows, std::size_t columns, std::size_t aStride, float* out, std::size_t outStride) {
    // Square tiles keep both the reads and the writes within a few cache lines.
    constexpr std::size_t tile = 32;
    for (std::size_t r0 = 0; r0 < rows; r0 += tile) {
        const std::size_t r1 = std::min(rows, r0 + tile);
        for (std::size_t c0 = 0; c0 < columns; c0 += tile) {
            const std::size_t c1 = std::min(columns, c0 + tile);
            for (std::size_t r = r0; r < r1; ++r) {
                for (std::size_t c = c0; c < c1; ++c) out[c * outStride + r] = a[r * aStride + c];
            }
        }
    }
}

}  // namespace platform::dsp
