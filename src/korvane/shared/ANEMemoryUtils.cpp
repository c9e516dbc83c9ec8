#include "korvane/shared/ANEMemoryUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dsp/StridedCopy.h"
#include "platform/ml/ModelError.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Error = ANEMemoryUtils::ANEMemoryError;

namespace {

std::string describe(Error::Kind kind) {
    // The platform's text for an error without a description of its own.
    const int code = static_cast<int>(kind);
    return "The operation couldn\u2019t be completed. (Korvane.ANEMemoryUtils.ANEMemoryError error " + std::to_string(code) + ".)";
}

// First stride × first dimension: the padded extent of a shape, in elements.
bool paddedExtent(const MultiArray::Shape& shape, const MultiArray::Strides& strides, std::size_t& out) {
    if (shape.empty()) {
        out = 0;
        return true;
    }
    return !__builtin_mul_overflow(strides[0], shape[0], &out);
}

}  // namespace

ANEMemoryUtils::ANEMemoryError::ANEMemoryError(Kind kind) : Error(describe(kind)), kind_(kind) {}

std::size_t ANEMemoryUtils::getElementSize(MultiArrayDataType dataType) {
    switch (dataType) {
        case MultiArrayDataType::float16: return 2;
        case MultiArrayDataType::float64: return 8;
        default: return 4;
    }
}

ANEMemoryUtils::Strides ANEMemoryUtils::calculateOptimalStrides(const Shape& shape) {
    Strides strides(shape.size());
    if (shape.empty()) return strides;
    strides.back() = 1;
    std::size_t padded = (shape.back() + aneTileSize - 1) / aneTileSize * aneTileSize;
    if (padded < shape.back()) throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    std::size_t stride = padded;
    for (std::size_t i = shape.size() - 1; i-- > 0;) {
        strides[i] = stride;
        if (__builtin_mul_overflow(stride, shape[i], &stride)) {
            if (i > 0) throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
        }
    }
    return strides;
}

MultiArray ANEMemoryUtils::createAlignedArray(const Shape& shape, MultiArrayDataType dataType, bool zeroClear) {
    const Strides strides = calculateOptimalStrides(shape);
    std::size_t count = 0, bytes = 0;
    if (!paddedExtent(shape, strides, count) || __builtin_mul_overflow(count, getElementSize(dataType), &bytes) || bytes > SIZE_MAX - aneAlignment) {
        throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    }
    const std::size_t allocation = bytes == 0 ? aneAlignment : (bytes + aneAlignment - 1) / aneAlignment * aneAlignment;
    void* data = nullptr;
    if (posix_memalign(&data, aneAlignment, allocation) != 0) throw ANEMemoryError(ANEMemoryError::Kind::allocationFailed);
    if (zeroClear) std::memset(data, 0, allocation);
    return MultiArray::wrapping(data, allocation, shape, dataType, strides, [](void* p) { std::free(p); });
}

void ANEMemoryUtils::strideAwareCopy(const MultiArray& source, const MultiArray& destination) {
    const auto& shape = source.shape();
    if (shape.empty()) return;
    if (destination.shape() != shape) throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    if (destination.dataType() != source.dataType()) throw ANEMemoryError(ANEMemoryError::Kind::unsupportedDataType);
    if (source.strides().back() != 1 || destination.strides().back() != 1) throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    const std::size_t size = getElementSize(source.dataType());
    std::size_t extent = 0, bytes = 0;
    if (source.strides() == destination.strides() && paddedExtent(shape, source.strides(), extent) &&
        !__builtin_mul_overflow(extent, size, &bytes) && bytes <= source.availableBytes() && bytes <= destination.availableBytes()) {
        std::memcpy(destination.dataPointer(), source.dataPointer(), bytes);  // padding included: one move
        return;
    }
    if (shape.size() == 1) {
        std::memcpy(destination.dataPointer(), source.dataPointer(), shape[0] * size);
        return;
    }
    // Row by row; each array's shape and strides are known to lie inside its storage.
    std::vector<std::ptrdiff_t> from(source.strides().begin(), source.strides().end());
    std::vector<std::ptrdiff_t> to(destination.strides().begin(), destination.strides().end());
    platform::dsp::copyStrided(destination.dataPointer(), to, source.dataPointer(), from, shape, size);
}

MultiArray ANEMemoryUtils::createZeroCopyView(const MultiArray& source, std::size_t offset, const Shape& shape,
                                              const std::optional<Strides>& strides) {
    const Strides viewStrides = strides ? *strides : calculateOptimalStrides(shape);
    if (viewStrides.size() != shape.size()) throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    std::size_t viewExtent = 0, sourceExtent = 0, end = 0;
    if (!paddedExtent(shape, viewStrides, viewExtent) || !paddedExtent(source.shape(), source.strides(), sourceExtent) ||
        __builtin_add_overflow(offset, viewExtent, &end) || end > sourceExtent) {
        throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    }
    try {
        // Also refuses views whose strides reach past the real storage.
        return source.view(offset, shape, viewStrides);
    } catch (const platform::ml::ModelError&) {
        throw ANEMemoryError(ANEMemoryError::Kind::invalidShape);
    }
}

MultiArray ANEMemoryUtils::convertToFloat16(const MultiArray& input) {
    if (input.dataType() != MultiArrayDataType::float32) throw ANEMemoryError(ANEMemoryError::Kind::unsupportedDataType);
    MultiArray output = createAlignedArray(input.shape(), MultiArrayDataType::float16, false);
    // Element by element through both arrays' strides, so padded layouts line up.
    platform::ml::copyElements(input, output);
    return output;
}

}  // namespace korvane
