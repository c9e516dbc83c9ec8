#include "korvane/diarizer/offline/utils/VDSPOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dsp/Reduction.h"
#include "platform/dsp/Vector.h"

namespace korvane {

std::vector<float> VDSPOperations::l2Normalize(std::span<const float> v) {
    std::vector<float> result(v.size());
    if (v.empty()) return result;
    const float norm = std::sqrt(platform::dsp::sumOfSquares(v.data(), v.size()));
    // std::max keeps its first argument when the comparison fails, so a NaN norm stays NaN.
    const float scale = 1.0f / std::max(norm, 1e-12f);
    platform::dsp::scale(v.data(), scale, result.data(), v.size());
    return result;
}

float VDSPOperations::logSumExp(std::span<const float> v) {
    if (v.empty()) return -std::numeric_limits<float>::infinity();
    const float largest = platform::dsp::maximum(v.data(), v.size());
    return largest + std::log(platform::dsp::sumOfShiftedExponentials(v.data(), largest, v.size()));
}

}  // namespace korvane
