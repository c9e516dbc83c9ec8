#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace platform::ml {
class MultiArray;
}

// The numeric steps between the StyleTTS2 models. Matrices are flat row-major float lists; a
// feature sequence [C × T] holds element (c, t) at c · T + t. A violated precondition (sizes that
// do not match, negative durations, dimensions beyond 32 bits) throws std::invalid_argument
// naming the operation and the sizes; nothing is read or written out of bounds.
namespace korvane::StyleTTS2GlueOps {

struct Alignment {
    std::vector<float> matrix;  // [N × totalFrames]
    std::int64_t totalFrames = 0;
};

struct StyleBlend {
    std::vector<float> ref128;  // acoustic style, for the decoders
    std::vector<float> s128;    // prosodic style, for the duration and F0 stages
};

// One whole frame count per token from logits [1, T, C]: the float sum of the class sigmoids,
// rounded half away from zero, at least 1 (also for a NaN sum). Elements are read through the
// array's own indexing, so strides and element types are honoured. Another rank throws
// StyleTTS2Error::invalidTensorShape with stage "duration_logits".
std::vector<std::int64_t> roundDurations(const platform::ml::MultiArray& logits);

// The hard alignment: row i holds 1 in the frames of token i, which follow those of the tokens
// before it.
Alignment buildAlignmentMatrix(std::span<const std::int64_t> durations);

// features [channels × realN] · alignment [realN × totalFrames], one single-precision GEMM.
std::vector<float> matmulAligned(std::span<const float> features, std::int64_t channels, std::int64_t realN,
                                 std::span<const float> alignment, std::int64_t totalFrames);

// [rows × cols] to [cols × rows].
std::vector<float> transposeLast2D(std::span<const float> x, std::int64_t rows, std::int64_t cols);

// Every channel delayed by one frame: the first frame repeated, the last dropped.
std::vector<float> hifiganShift(std::span<const float> x, std::int64_t channels, std::int64_t frames);

// ref128 = alpha · predicted + (1 − alpha) · reference over the first halves, s128 the same with
// beta over the second halves of two 256-value styles.
StyleBlend blendStyle(std::span<const float> sPred256, std::span<const float> refS256, float alpha, float beta);

}  // namespace korvane::StyleTTS2GlueOps
