#pragma once

#include <span>
#include <vector>

namespace korvane {

// Vector functions of the diarizers, in single precision.
class VDSPOperations {
public:
    VDSPOperations() = delete;

    // v / max(‖v‖, 1e-12): a zero vector stays zero, one holding NaN turns all NaN; [] stays [].
    static std::vector<float> l2Normalize(std::span<const float> v);
    // ln Σ exp(v[i]) computed from the largest element, so large values do not overflow.
    // Negative infinity for []; NaN for a NaN element, a largest element of positive infinity
    // or all elements negative infinity.
    static float logSumExp(std::span<const float> v);
};

}  // namespace korvane
