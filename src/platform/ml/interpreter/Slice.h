#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ml/interpreter/Kernel.h"

namespace platform::ml::interpreter {

// Python slicing per dimension, shared by the ops that read a slice and the ops that write one:
// negative indices count from the end and bounds clamp; a begin or end mask ignores that bound
// and a squeeze mask takes the single element at begin and drops the dimension.
struct SliceMasks {
    std::vector<bool> begin, end, squeeze;  // empty: no mask
};

// The three masks of a statement, which must be constants.
SliceMasks sliceMasks(KernelArgs& args);

// Where a slice lies in a row-major value.
struct SliceWindow {
    Shape walk;                           // one entry per dimension, squeezed ones of size 1
    std::vector<std::ptrdiff_t> strides;  // in the value, in elements
    std::ptrdiff_t offset = 0;            // of the first element
    Shape shape;                          // the slice without its squeezed dimensions
};

// A statement's slice: one begin, end and stride per dimension, and its masks.
struct SliceBounds {
    const std::vector<std::int64_t>& begin;
    const std::vector<std::int64_t>& end;
    const std::vector<std::int64_t>& stride;
    const SliceMasks& masks;
};

// Faults go through kernel.failRun when `running` (bounds computed by the program) and through
// kernel.fail otherwise.
SliceWindow resolveSlice(const Kernel& kernel, bool running, const Shape& in, const SliceBounds& bounds);

}  // namespace platform::ml::interpreter
