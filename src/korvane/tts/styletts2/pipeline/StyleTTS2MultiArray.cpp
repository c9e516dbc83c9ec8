#include "korvane/tts/styletts2/pipeline/StyleTTS2MultiArray.h"

#include <string>

#include "korvane/shared/MultiArray+Values.h"
#include "platform/ml/ModelError.h"

namespace korvane::StyleTTS2MultiArray {

using platform::ml::MultiArray;

namespace {

MultiArray::Shape dimensions(const std::vector<std::int64_t>& shape) {
    MultiArray::Shape dims;
    dims.reserve(shape.size());
    for (std::int64_t d : shape) {
        if (d < 0) throw platform::ml::ModelError::invalidArray("negative dimension " + std::to_string(d));
        dims.push_back(static_cast<std::size_t>(d));
    }
    return dims;
}

}  // namespace

MultiArray makeFloat32(std::span<const float> values, const std::vector<std::int64_t>& shape) {
    return float32Array(dimensions(shape), values);
}

MultiArray makeInt32(std::span<const std::int32_t> values, const std::vector<std::int64_t>& shape) {
    return int32Array(dimensions(shape), values);
}

std::vector<std::int64_t> shape(const MultiArray& array) {
    return {array.shape().begin(), array.shape().end()};
}

}  // namespace korvane::StyleTTS2MultiArray
