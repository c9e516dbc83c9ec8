#pragma once

#include <cstddef>
#include <span>

namespace platform::dsp {

// Copies a block of `shape` elements of `elementSize` bytes from `source` to `destination`,
// walking each with its own strides (in elements, row-major order of the block). Source strides
// may be 0 (broadcast) or negative (reversed walks); the caller guarantees that every addressed
// element lies inside its buffer. Runs of contiguous elements move as single memory copies.
void copyStrided(void* destination, std::span<const std::ptrdiff_t> destinationStrides, const void* source,
                 std::span<const std::ptrdiff_t> sourceStrides, std::span<const std::size_t> shape, std::size_t elementSize);

// The lowest and highest element offsets a strided walk over `shape` reaches (both 0 for an
// empty block; `empty` tells the two cases apart).
struct StridedSpan {
    std::ptrdiff_t lowest = 0;
    std::ptrdiff_t highest = 0;
    bool empty = true;
};
StridedSpan stridedSpan(std::span<const std::ptrdiff_t> strides, std::span<const std::size_t> shape);

}  // namespace platform::dsp
