#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

// A walk over an output shape with up to three operands broadcast to it (NumPy rules: shapes
// align at the right, a size-1 dimension repeats). Dimensions are merged where every operand is
// contiguous across them, so the inner run is as long as possible.
struct Broadcast : StepData {
    std::size_t count = 0;
    std::vector<std::size_t> dims;                       // merged output dimensions
    std::array<std::vector<std::size_t>, 3> strides;     // per operand, 0 where it repeats
    std::size_t operands = 0;

    Broadcast(const Shape& output, const std::vector<const Shape*>& inputs);

    // Inner runs: the output is `runs()` runs of `runLength()` elements.
    std::size_t runLength() const { return dims.empty() ? 1 : dims.back(); }
    std::size_t runs() const { return count == 0 ? 0 : count / runLength(); }

    // Calls f(offsets, innerLength, innerStrides) for every inner run, in row-major order of the
    // output (whose offset is the running total of inner lengths).
    template <typename F>
    void forEachRun(F&& f) const {
        forEachRunIn(0, runs(), std::forward<F>(f));
    }

    // Units for sharing the walk among threads: the runs, or the elements of a single run.
    std::size_t items() const { return runs() == 1 ? count : runs(); }
    std::size_t itemLength() const { return runs() == 1 ? 1 : runLength(); }
    // Calls f(offsets, length, innerStrides, outputOffset) for the runs, or parts of the single
    // run, that items [first, last) cover.
    template <typename F>
    void forEachRunOfItems(std::size_t first, std::size_t last, F&& f) const {
        if (runs() == 1) {
            std::array<std::size_t, 3> offsets{}, inner{};
            for (std::size_t k = 0; k < operands; ++k) {
                inner[k] = dims.empty() ? 0 : strides[k].back();
                offsets[k] = first * inner[k];
            }
            if (first < last) f(offsets, last - first, inner, first);
            return;
        }
        std::size_t output = first * runLength();
        forEachRunIn(first, last,
                     [&](const std::array<std::size_t, 3>& offsets, std::size_t length, const std::array<std::size_t, 3>& inner) {
                         f(offsets, length, inner, output);
                         output += length;
                     });
    }

    // The same for runs [first, last) alone.
    template <typename F>
    void forEachRunIn(std::size_t first, std::size_t last, F&& f) const {
        if (count == 0 || first >= last) return;
        const std::size_t rank = dims.size();
        std::array<std::size_t, 3> offsets{};
        std::array<std::size_t, 3> inner{};
        if (rank == 0) {
            f(offsets, std::size_t{1}, inner);
            return;
        }
        for (std::size_t k = 0; k < operands; ++k) inner[k] = strides[k][rank - 1];
        const std::size_t length = dims[rank - 1];
        std::size_t indexSmall[8] = {};
        std::vector<std::size_t> indexLarge(rank > 8 ? rank : 0);
        std::size_t* index = rank > 8 ? indexLarge.data() : indexSmall;
        // The multi-index of run `first` over the outer dimensions.
        for (std::size_t d = rank - 1, rest = first; d-- > 0;) {
            index[d] = rest % dims[d];
            rest /= dims[d];
            for (std::size_t k = 0; k < operands; ++k) offsets[k] += index[d] * strides[k][d];
        }
        for (std::size_t run = first;;) {
            f(offsets, length, inner);
            if (++run == last) return;
            for (std::size_t d = rank - 1; d-- > 0;) {
                for (std::size_t k = 0; k < operands; ++k) offsets[k] += strides[k][d];
                if (++index[d] < dims[d]) break;
                for (std::size_t k = 0; k < operands; ++k) offsets[k] -= strides[k][d] * dims[d];
                index[d] = 0;
            }
        }
    }
};

}  // namespace platform::ml::interpreter
