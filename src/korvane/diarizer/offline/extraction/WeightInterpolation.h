#pragma once

#include <span>
#include <vector>

namespace korvane {

// Linear resampling of per-frame speaker weights to the embedding model's frame count.
namespace WeightInterpolation {

// Where each output position reads its two neighbours, and with which weights, computed in single
// precision so every caller gets bit-identical results.
struct InterpolationCoefficients {
    // Both lengths must be at least 1 (else OfflineDiarizationError::processingFailed).
    InterpolationCoefficients(int inputLength, int outputLength);

    // [] for []; otherwise the input must hold more than maxIndex values (else
    // OfflineDiarizationError::processingFailed).
    std::vector<float> interpolate(std::span<const float> input) const;

    std::vector<int> lowerIndices;
    std::vector<int> upperIndices;
    std::vector<float> lowerWeights;
    std::vector<float> upperWeights;
    int maxIndex = 0;
    int outputLength = 0;
};

}  // namespace WeightInterpolation

}  // namespace korvane
