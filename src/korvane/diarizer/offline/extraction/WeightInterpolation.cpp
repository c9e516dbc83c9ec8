#include "korvane/diarizer/offline/extraction/WeightInterpolation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"

namespace korvane::WeightInterpolation {

InterpolationCoefficients::InterpolationCoefficients(int inputLength, int outputLength) : outputLength(outputLength) {
    if (inputLength < 1 || outputLength < 1) {
        throw OfflineDiarizationError::processingFailed("Interpolation needs lengths of at least 1, got " + std::to_string(inputLength) +
                                                        " → " + std::to_string(outputLength));
    }
    const float scale = static_cast<float>(outputLength) / static_cast<float>(inputLength);
    const float last = static_cast<float>(inputLength - 1);
    const auto m = static_cast<std::size_t>(outputLength);
    lowerIndices.resize(m);
    upperIndices.resize(m);
    lowerWeights.resize(m);
    upperWeights.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        float p = (static_cast<float>(i) + 0.5f) / scale - 0.5f;
        if (p <= 0) {
            p = 0;
        } else if (p > last) {
            p = last;
        }
        const int lower = static_cast<int>(std::floor(p));
        const int upper = std::min(inputLength - 1, lower + 1);
        const float frac = p - static_cast<float>(lower);
        lowerIndices[i] = lower;
        upperIndices[i] = upper;
        lowerWeights[i] = 1.0f - frac;
        upperWeights[i] = frac;
        maxIndex = std::max(maxIndex, upper);
    }
}

std::vector<float> InterpolationCoefficients::interpolate(std::span<const float> input) const {
    if (input.empty()) return {};
    if (input.size() <= static_cast<std::size_t>(maxIndex)) {
        throw OfflineDiarizationError::processingFailed("Interpolation input holds " + std::to_string(input.size()) +
                                                        " values, needs more than " + std::to_string(maxIndex));
    }
    std::vector<float> output(lowerIndices.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Two rounded products, then their sum: no fused multiply-add.
        const float low = input[lowerIndices[i]] * lowerWeights[i];
        const float high = input[upperIndices[i]] * upperWeights[i];
        output[i] = low + high;
    }
    return output;
}

}  // namespace korvane::WeightInterpolation
