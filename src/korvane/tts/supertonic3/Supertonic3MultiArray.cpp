#include "korvane/tts/supertonic3/Supertonic3MultiArray.h"

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"

namespace korvane::Supertonic3MultiArray {

namespace {

using platform::ml::MultiArray;

// The family's own error when the shape does not hold the values.
void checkCount(std::size_t values, const MultiArray::Shape& shape, const char* stage) {
    const std::size_t count = MultiArray::elementCount(shape);
    if (count != values)
        throw Supertonic3Error::invalidTensorShape(stage, std::to_string(count) + " (shape " + shapeText(shape) + ")",
                                                   std::to_string(values));
}

}  // namespace

std::string shapeText(const MultiArray::Shape& shape) {
    std::vector<std::int64_t> values(shape.begin(), shape.end());
    return Supertonic3Error::listText(values);
}

MultiArray makeFloat32(const std::vector<float>& values, const MultiArray::Shape& shape) {
    checkCount(values.size(), shape, "makeFloat32");
    return float32Array(shape, values);
}

MultiArray makeInt32(const std::vector<std::int32_t>& values, const MultiArray::Shape& shape) {
    checkCount(values.size(), shape, "makeInt32");
    return int32Array(shape, values);
}

}  // namespace korvane::Supertonic3MultiArray
