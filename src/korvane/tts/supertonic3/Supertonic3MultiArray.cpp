#include "korvane/tts/supertonic3/Supertonic3MultiArray.h"

#include <cstring>

#include "korvane/tts/supertonic3/Supertonic3Error.h"

namespace korvane::Supertonic3MultiArray {

namespace {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

template <typename T>
MultiArray make(const std::vector<T>& values, const MultiArray::Shape& shape, MultiArrayDataType type, const char* stage) {
    const std::size_t count = MultiArray::elementCount(shape);
    if (count != values.size())
        throw Supertonic3Error::invalidTensorShape(stage, std::to_string(count) + " (shape " + shapeText(shape) + ")",
                                                   std::to_string(values.size()));
    MultiArray array(shape, type);
    if (count != 0) std::memcpy(array.dataPointer(), values.data(), count * sizeof(T));
    return array;
}

}  // namespace

std::string shapeText(const MultiArray::Shape& shape) {
    std::vector<std::int64_t> values(shape.begin(), shape.end());
    return Supertonic3Error::listText(values);
}

MultiArray makeFloat32(const std::vector<float>& values, const MultiArray::Shape& shape) {
    return make(values, shape, MultiArrayDataType::float32, "makeFloat32");
}

MultiArray makeInt32(const std::vector<std::int32_t>& values, const MultiArray::Shape& shape) {
    return make(values, shape, MultiArrayDataType::int32, "makeInt32");
}

std::vector<float> extractFloats(const MultiArray& array) {
    std::vector<float> values(array.count());
    if (array.isContiguous() && array.dataType() == MultiArrayDataType::float32) {
        if (!values.empty()) std::memcpy(values.data(), array.dataPointer(), values.size() * sizeof(float));
        return values;
    }
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(array.value(i));
    return values;
}

}  // namespace korvane::Supertonic3MultiArray
