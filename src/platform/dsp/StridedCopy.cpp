#include "platform/dsp/StridedCopy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Transpose.h"

namespace platform::dsp {

namespace {

template <typename T>
void copyRun(std::byte* dst, std::ptrdiff_t dstStride, const std::byte* src, std::ptrdiff_t srcStride, std::size_t n) {
    auto* d = reinterpret_cast<T*>(dst);
    auto* s = reinterpret_cast<const T*>(src);
    if (srcStride == 0) {
        T v;
        std::memcpy(&v, s, sizeof(T));
        for (std::size_t i = 0; i < n; ++i) std::memcpy(d + static_cast<std::ptrdiff_t>(i) * dstStride, &v, sizeof(T));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(d + static_cast<std::ptrdiff_t>(i) * dstStride, s + static_cast<std::ptrdiff_t>(i) * srcStride, sizeof(T));
    }
}

void copyRunGeneric(std::byte* dst, std::ptrdiff_t dstStride, const std::byte* src, std::ptrdiff_t srcStride, std::size_t n,
                    std::size_t size) {
    if (dstStride == 1 && srcStride == 1) {
        std::memcpy(dst, src, n * size);
        return;
    }
    switch (size) {
        case 1: return copyRun<std::uint8_t>(dst, dstStride, src, srcStride, n);
        case 2: return copyRun<std::uint16_t>(dst, dstStride, src, srcStride, n);
        case 4: return copyRun<std::uint32_t>(dst, dstStride, src, srcStride, n);
        case 8: return copyRun<std::uint64_t>(dst, dstStride, src, srcStride, n);
        default:
            for (std::size_t i = 0; i < n; ++i) {
                std::memcpy(dst + static_cast<std::ptrdiff_t>(i) * dstStride * static_cast<std::ptrdiff_t>(size),
                            src + static_cast<std::ptrdiff_t>(i) * srcStride * static_cast<std::ptrdiff_t>(size), size);
            }
    }
}

}  // namespace

namespace {

struct Dim {
    std::size_t size;
    std::ptrdiff_t dst;
    std::ptrdiff_t src;
};

// A transposing walk: the inner dimension is contiguous in the destination only and `across` in
// the source only. Copies in square tiles, so each source line read serves a whole tile row.
template <typename T>
void copyTiles(std::byte* dst, const std::byte* src, const Dim& inner, const Dim& across) {
    constexpr std::size_t tile = 16;
    auto* d = reinterpret_cast<T*>(dst);
    auto* s = reinterpret_cast<const T*>(src);
    for (std::size_t a0 = 0; a0 < across.size; a0 += tile) {
        const std::size_t a1 = std::min(across.size, a0 + tile);
        for (std::size_t i0 = 0; i0 < inner.size; i0 += tile) {
            const std::size_t i1 = std::min(inner.size, i0 + tile);
            for (std::size_t a = a0; a < a1; ++a) {
                T* out = d + static_cast<std::ptrdiff_t>(a) * across.dst;
                const T* in = s + static_cast<std::ptrdiff_t>(a);
                for (std::size_t i = i0; i < i1; ++i) out[i] = in[static_cast<std::ptrdiff_t>(i) * inner.src];
            }
        }
    }
}

// The walk over dims[0, rank) (merged, without unit dimensions), on this thread.
void copyDims(std::byte* dst, const std::byte* src, const Dim* dims, std::size_t rank, std::size_t elementSize) {
    const auto size = static_cast<std::ptrdiff_t>(elementSize);
    if (rank == 0) {
        std::memcpy(dst, src, elementSize);
        return;
    }
    // A transpose of the two innermost-in-source and innermost-in-destination dimensions goes in
    // tiles; the dimensions outside it are walked as usual.
    std::size_t across = rank;
    const Dim inner = dims[rank - 1];
    if ((elementSize == 4 || elementSize == 8) && inner.dst == 1 && inner.src != 1 && inner.size >= 8) {
        for (std::size_t d = 0; d + 1 < rank; ++d) {
            if (dims[d].src == 1 && dims[d].size >= 8) across = d;
        }
    }
    const std::size_t walked = across < rank ? rank - 2 : rank - 1;  // outer dimensions walked one by one
    Dim outerSmall[8];
    std::vector<Dim> outerLarge(walked > 8 ? walked : 0);
    Dim* outer = walked > 8 ? outerLarge.data() : outerSmall;
    for (std::size_t d = 0, k = 0; d + 1 < rank; ++d) {
        if (d != across) outer[k++] = dims[d];
    }
    std::size_t indexSmall[8] = {};
    std::vector<std::size_t> indexLarge(walked > 8 ? walked : 0);
    std::size_t* index = walked > 8 ? indexLarge.data() : indexSmall;
    for (;;) {
        if (across < rank) {
            if (elementSize == 4 && inner.src > 0 && dims[across].dst > 0) {
                // Four-byte elements of any type are turned as floats: a copy keeps their bits.
                transpose(reinterpret_cast<const float*>(src), inner.size, dims[across].size, static_cast<std::size_t>(inner.src),
                          reinterpret_cast<float*>(dst), static_cast<std::size_t>(dims[across].dst));
            } else if (elementSize == 4) {
                copyTiles<std::uint32_t>(dst, src, inner, dims[across]);
            } else {
                copyTiles<std::uint64_t>(dst, src, inner, dims[across]);
            }
        } else {
            copyRunGeneric(dst, inner.dst, src, inner.src, inner.size, elementSize);
        }
        std::size_t d = walked;
        for (;;) {
            if (d == 0) return;
            --d;
            dst += outer[d].dst * size;
            src += outer[d].src * size;
            if (++index[d] < outer[d].size) break;
            dst -= outer[d].dst * size * static_cast<std::ptrdiff_t>(outer[d].size);
            src -= outer[d].src * size * static_cast<std::ptrdiff_t>(outer[d].size);
            index[d] = 0;
        }
    }
}

}  // namespace

void copyStrided(void* destination, std::span<const std::ptrdiff_t> destinationStrides, const void* source,
                 std::span<const std::ptrdiff_t> sourceStrides, std::span<const std::size_t> shape, std::size_t elementSize) {
    // Drop unit dimensions and merge neighbours that are contiguous in both walks, so the inner
    // run is as long as possible.
    Dim small[8];
    std::vector<Dim> large;
    Dim* dims = small;
    if (shape.size() > 8) {
        large.resize(shape.size());
        dims = large.data();
    }
    std::size_t rank = 0, count = 1;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 0) return;
        if (shape[i] == 1) continue;
        count *= shape[i];
        Dim d{shape[i], destinationStrides[i], sourceStrides[i]};
        if (rank > 0) {
            Dim& outer = dims[rank - 1];
            if (outer.dst == d.dst * static_cast<std::ptrdiff_t>(d.size) && outer.src == d.src * static_cast<std::ptrdiff_t>(d.size)) {
                outer = Dim{outer.size * d.size, d.dst, d.src};
                continue;
            }
        }
        dims[rank++] = d;
    }
    auto* dst = static_cast<std::byte*>(destination);
    auto* src = static_cast<const std::byte*>(source);
    // Large copies are shared among the compute threads along the outermost dimension.
    if (rank < 2 || dims[0].size < 2 || count < (std::size_t{1} << 16)) return copyDims(dst, src, dims, rank, elementSize);
    const auto size = static_cast<std::ptrdiff_t>(elementSize);
    parallelFor(dims[0].size, std::max<std::size_t>(1, (std::size_t{1} << 14) / (count / dims[0].size)),
                [&](std::size_t first, std::size_t last) {
                    Dim local[8];
                    std::vector<Dim> localLarge(rank > 8 ? rank : 0);
                    Dim* part = rank > 8 ? localLarge.data() : local;
                    std::copy(dims, dims + rank, part);
                    part[0].size = last - first;
                    const auto offset = static_cast<std::ptrdiff_t>(first);
                    copyDims(dst + offset * part[0].dst * size, src + offset * part[0].src * size, part, rank, elementSize);
                });
}

StridedSpan stridedSpan(std::span<const std::ptrdiff_t> strides, std::span<const std::size_t> shape) {
    StridedSpan span;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 0) return StridedSpan{};
    }
    span.empty = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const std::ptrdiff_t reach = strides[i] * static_cast<std::ptrdiff_t>(shape[i] - 1);
        if (reach < 0) {
            span.lowest += reach;
        } else {
            span.highest += reach;
        }
    }
    return span;
}

}  // namespace platform::dsp
