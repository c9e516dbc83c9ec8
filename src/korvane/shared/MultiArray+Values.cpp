#include <algorithm>
#include <cstring>
#include <string>

#include "korvane/shared/MultiArray+Values.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/ModelError.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

std::string shapeText(const MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

MultiArray newArray(const MultiArray::Shape& shape, MultiArrayDataType type, std::size_t count) {
    const std::size_t holds = MultiArray::elementCount(shape);
    if (holds != count) {
        throw platform::ml::ModelError::invalidArray("shape " + shapeText(shape) + " holds " + std::to_string(holds) + " elements, not " +
                                                     std::to_string(count));
    }
    return MultiArray(shape, type);
}

// The target seen in the source's shape takes every element through the source's strides,
// converting where the types differ.
MultiArray copied(const MultiArray::Shape& shape, MultiArrayDataType type, const MultiArray& source) {
    MultiArray target = newArray(shape, type, source.count());
    if (source.count() > 0) copyElements(source, target.view(0, source.shape(), MultiArray::rowMajorStrides(source.shape())));
    return target;
}

}  // namespace

MultiArray int32Array(const MultiArray::Shape& shape, std::span<const std::int32_t> values) {
    MultiArray array = newArray(shape, MultiArrayDataType::int32, values.size());
    if (!values.empty()) std::memcpy(array.dataPointer(), values.data(), values.size_bytes());
    return array;
}

MultiArray float16Array(const MultiArray::Shape& shape, std::span<const float> values) {
    MultiArray array = newArray(shape, MultiArrayDataType::float16, values.size());
    platform::dsp::convertFloatToHalf(values.data(), array.data<platform::dsp::Half>(), values.size());
    return array;
}

MultiArray float32Array(const MultiArray::Shape& shape, std::span<const float> values) {
    MultiArray array = newArray(shape, MultiArrayDataType::float32, values.size());
    if (!values.empty()) std::memcpy(array.dataPointer(), values.data(), values.size_bytes());
    return array;
}

MultiArray float16Array(const MultiArray::Shape& shape, const MultiArray& source) {
    return copied(shape, MultiArrayDataType::float16, source);
}

MultiArray float32Array(const MultiArray::Shape& shape, const MultiArray& source) {
    return copied(shape, MultiArrayDataType::float32, source);
}

std::vector<float> readFloats(const MultiArray& source) {
    return readFloats(source, source.count());
}

std::vector<float> readFloats(const MultiArray& source, std::size_t count) {
    std::vector<float> values(std::min(count, source.count()));
    if (values.empty()) return values;
    const MultiArrayDataType type = source.dataType();
    if (source.isContiguous() && type == MultiArrayDataType::float32) {
        std::memcpy(values.data(), source.dataPointer(), values.size() * sizeof(float));
    } else if (source.isContiguous() && type == MultiArrayDataType::float16) {
        platform::dsp::convertHalfToFloat(source.data<const platform::dsp::Half>(), values.data(), values.size());
    } else if (values.size() == source.count()) {
        auto target = MultiArray::wrapping(values.data(), values.size() * sizeof(float), source.shape(), MultiArrayDataType::float32,
                                           MultiArray::rowMajorStrides(source.shape()), {});
        copyElements(source, target);
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(source.value(i));
    }
    return values;
}

}  // namespace korvane
