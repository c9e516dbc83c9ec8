#pragma once

#include <cstddef>

#include "platform/ml/MultiArray.h"

namespace korvane {

// One chunk's encoder output, checked once, read one frame at a time. Frame t starts at
// basePointer + t × timeStride + timeBaseOffset; its features follow at steps of hiddenStride.
struct EncoderFrameView {
    int hiddenSize = 0;
    int count = 0;  // frames that may be read
    platform::ml::MultiArray array;  // keeps the storage alive
    int timeAxis = 0;
    int hiddenAxis = 0;
    std::ptrdiff_t timeStride = 0;
    std::ptrdiff_t hiddenStride = 0;
    std::ptrdiff_t timeBaseOffset = 0;
    const float* basePointer = nullptr;

    // A float32 output of shape [1, H, T] or [1, T, H] with H = expectedHiddenSize; reads at most
    // validLength frames. Throws ASRError::processingFailed.
    EncoderFrameView(const platform::ml::MultiArray& encoderOutput, int validLength, int expectedHiddenSize);

    // Copies the hiddenSize floats of frame `index` to destination[0], destination[destinationStride], ...
    // Throws ASRError::processingFailed.
    void copyFrame(int index, float* destination, std::ptrdiff_t destinationStride) const;
};

}  // namespace korvane
