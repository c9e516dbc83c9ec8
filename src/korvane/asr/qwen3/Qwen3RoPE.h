#pragma once

#include <cstdint>
#include <vector>

namespace korvane {

// The decoder's rotary cosines and sines: tables for the first 512 positions (the decoder's
// cache), computed on the fly past them. Each 128-wide row is two equal halves, element j and
// j + 64 holding frequency j.
class Qwen3RoPE {
public:
    struct Values {
        std::vector<float> cos;
        std::vector<float> sin;
    };

    Qwen3RoPE();

    int headDim() const { return headDim_; }
    int maxPosition() const { return maxPosition_; }

    Values compute(std::int64_t position) const;
    // count rows from startPosition on, position-major.
    Values computeRange(std::int64_t startPosition, std::int64_t count) const;
    // Writes 128 cosines and 128 sines into the caller's buffers.
    void fill(std::int64_t position, float* cosOut, float* sinOut) const;

private:
    void computeDynamic(std::int64_t position, float* cosOut, float* sinOut) const;

    std::vector<float> invFreq_;
    int headDim_;
    std::vector<float> cosTable_;
    std::vector<float> sinTable_;
    int maxPosition_;
};

}  // namespace korvane
