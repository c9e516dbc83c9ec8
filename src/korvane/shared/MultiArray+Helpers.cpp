#include "korvane/shared/MultiArray+Helpers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/dsp/StridedCopy.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {
// Writes one element value into every logical element through the array's strides.
void fill(const MultiArray& array, const void* element) {
    if (array.count() == 0) return;
    std::vector<std::ptrdiff_t> strides(array.strides().begin(), array.strides().end());
    std::vector<std::ptrdiff_t> repeat(strides.size(), 0);
    platform::dsp::copyStrided(array.dataPointer(), strides, element, repeat, array.shape(), elementSize(array.dataType()));
}
}  // namespace

void reset(const MultiArray& array, double value) {
    if (array.dataType() == MultiArrayDataType::float32) {
        const float v = static_cast<float>(value);
        fill(array, &v);
    } else if (array.dataType() == MultiArrayDataType::int32) {
        const std::int32_t v = platform::ml::saturatedInt32(value);
        fill(array, &v);
    }
}

void prefetchToNeuralEngine(const MultiArray& array) {
    if (array.count() == 0) return;
    volatile double sink = array[0];
    sink = array[array.count() - 1];
    (void)sink;
}

void zeroElements(const MultiArray& array) {
    const std::uint64_t zero = 0;
    fill(array, &zero);
}

}  // namespace korvane
