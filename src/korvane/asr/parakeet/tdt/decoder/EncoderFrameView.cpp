#include "korvane/asr/parakeet/tdt/decoder/EncoderFrameView.h"

#include <cblas.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/decoder/ShapeText.h"

namespace korvane {

namespace {

constexpr auto maxPtrdiff = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());

bool fitsInt32(std::ptrdiff_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// Strides as signed numbers: a stride past the signed range stands for a negative one.
std::string signedStrides(const platform::ml::MultiArray::Strides& strides) {
    std::string text = "[";
    for (std::size_t i = 0; i < strides.size(); ++i) text += (i ? ", " : "") + std::to_string(static_cast<std::ptrdiff_t>(strides[i]));
    return text + "]";
}

}  // namespace

EncoderFrameView::EncoderFrameView(const platform::ml::MultiArray& encoderOutput, int validLength, int expectedHiddenSize)
    : hiddenSize(expectedHiddenSize), array(encoderOutput) {
    const auto& shape = encoderOutput.shape();
    if (shape.size() != 3) throw ASRError::processingFailed("Invalid encoder output shape: " + shapetext::list(shape));
    if (shape[0] != 1) throw ASRError::processingFailed("Unsupported batch dimension: " + std::to_string(shape[0]));
    const bool positive = expectedHiddenSize > 0;
    const auto expected = static_cast<std::size_t>(std::max(expectedHiddenSize, 0));
    if (positive && shape[1] == expected) {
        hiddenAxis = 1;
        timeAxis = 2;
    } else if (positive && shape[2] == expected) {
        hiddenAxis = 2;
        timeAxis = 1;
    } else {
        throw ASRError::processingFailed("Encoder hidden size mismatch: " + shapetext::list(shape) + ", expected " +
                                         std::to_string(expectedHiddenSize));
    }

    const auto& strides = encoderOutput.strides();
    const auto time = static_cast<std::size_t>(timeAxis), hidden = static_cast<std::size_t>(hiddenAxis);
    // Frames of a reversed layout cannot be addressed from the data pointer without leaving the array.
    if (strides[time] > maxPtrdiff || strides[hidden] > maxPtrdiff) {
        throw ASRError::processingFailed("Unsupported negative encoder output stride: " + signedStrides(strides));
    }
    timeStride = static_cast<std::ptrdiff_t>(strides[time]);
    hiddenStride = static_cast<std::ptrdiff_t>(strides[hidden]);
    const auto timeLength = static_cast<std::int64_t>(std::min<std::size_t>(shape[time], std::numeric_limits<int>::max()));
    count = static_cast<int>(std::min<std::int64_t>(timeLength, validLength));
    if (count < 1) throw ASRError::processingFailed("Encoder output has no frames");

    if (encoderOutput.dataType() != platform::ml::MultiArrayDataType::float32) {
        throw ASRError::processingFailed("Unsupported encoder output type: " + std::string(platform::ml::name(encoderOutput.dataType())));
    }
    basePointer = encoderOutput.data<const float>();
    timeBaseOffset = 0;
}

void EncoderFrameView::copyFrame(int index, float* destination, std::ptrdiff_t destinationStride) const {
    if (index < 0 || index >= count) throw ASRError::processingFailed("Encoder frame index out of range: " + std::to_string(index));
    if (hiddenStride == 0) throw ASRError::processingFailed("Invalid hidden stride: 0");
    if (!fitsInt32(hiddenStride)) throw ASRError::processingFailed("Hidden stride exceeds supported range");
    if (!fitsInt32(destinationStride)) throw ASRError::processingFailed("Destination stride exceeds supported range");

    const float* source = basePointer + static_cast<std::ptrdiff_t>(index) * timeStride + timeBaseOffset;
    if (hiddenStride == 1 && destinationStride == 1) {
        if (source != destination) std::memmove(destination, source, static_cast<std::size_t>(hiddenSize) * sizeof(float));
        return;
    }
    cblas_scopy(hiddenSize, source, static_cast<int>(hiddenStride), destination, static_cast<int>(destinationStride));
}

}  // namespace korvane
