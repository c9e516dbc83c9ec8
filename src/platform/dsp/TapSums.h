#pragma once

#include <cstddef>

// Sums of a few weighted windows, for several outputs that share the windows: a convolution with
// few inputs per output (depthwise, or one input channel to many), computed straight from a
// padded copy of its input instead of through a matrix product.
namespace platform::dsp {

struct TapSums {
    const float* const* sources = nullptr;  // each tap's window for the first row
    std::size_t taps = 0;
    std::size_t n = 0, rows = 1, sourceStride = 0;  // row r of a window at r·sourceStride
    std::size_t outputs = 1;
    const float* weights = nullptr;  // output o's taps at o·weightStride
    std::size_t weightStride = 0;
    const float* bias = nullptr;  // one per output, or null
    // Start from the bias and add the taps to it, or (as a matrix product) sum the taps from 0
    // and add the bias after.
    bool biasFirst = false;
    bool rectify = false;  // max(x, 0) at the end (0 for NaN)
    // Output o's row r at y + o·outputStride + r·yStride.
    float* y = nullptr;
    std::size_t yStride = 0, outputStride = 0;
};

// Every output's sums, the taps added in order with fused multiply-adds: the same bits on every
// instruction set.
void sumTaps(const TapSums& sums);

}  // namespace platform::dsp
