#pragma once

#include <array>
#include <cstddef>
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

    // Calls f(offsets, innerLength, innerStrides) for every inner run, in row-major order of the
    // output (whose offset is the running total of inner lengths).
    template <typename F>
    void forEachRun(F&& f) const {
        if (count == 0) return;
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
        for (;;) {
            f(offsets, length, inner);
            std::size_t d = rank - 1;
            for (;;) {
                if (d == 0) return;
                --d;
                for (std::size_t k = 0; k < operands; ++k) offsets[k] += strides[k][d];
                if (++index[d] < dims[d]) break;
                for (std::size_t k = 0; k < operands; ++k) offsets[k] -= strides[k][d] * dims[d];
                index[d] = 0;
            }
        }
    }
};

}  // namespace platform::ml::interpreter
