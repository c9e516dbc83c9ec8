#include "platform/dsp/StridedCopy.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

void copyStrided(void* destination, std::span<const std::ptrdiff_t> destinationStrides, const void* source,
                 std::span<const std::ptrdiff_t> sourceStrides, std::span<const std::size_t> shape, std::size_t elementSize) {
    // Drop unit dimensions and merge neighbours that are contiguous in both walks, so the inner
    // run is as long as possible.
    struct Dim {
        std::size_t size;
        std::ptrdiff_t dst;
        std::ptrdiff_t src;
    };
    Dim small[8];
    std::vector<Dim> large;
    Dim* dims = small;
    if (shape.size() > 8) {
        large.resize(shape.size());
        dims = large.data();
    }
    std::size_t rank = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 0) return;
        if (shape[i] == 1) continue;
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
    const auto size = static_cast<std::ptrdiff_t>(elementSize);
    if (rank == 0) {
        std::memcpy(dst, src, elementSize);
        return;
    }
    const Dim inner = dims[rank - 1];
    const std::size_t outerRank = rank - 1;
    std::size_t indexSmall[8] = {};
    std::vector<std::size_t> indexLarge(outerRank > 8 ? outerRank : 0);
    std::size_t* index = outerRank > 8 ? indexLarge.data() : indexSmall;
    for (;;) {
        copyRunGeneric(dst, inner.dst, src, inner.src, inner.size, elementSize);
        std::size_t d = outerRank;
        for (;;) {
            if (d == 0) return;
            --d;
            dst += dims[d].dst * size;
            src += dims[d].src * size;
            if (++index[d] < dims[d].size) break;
            dst -= dims[d].dst * size * static_cast<std::ptrdiff_t>(dims[d].size);
            src -= dims[d].src * size * static_cast<std::ptrdiff_t>(dims[d].size);
            index[d] = 0;
        }
    }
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
