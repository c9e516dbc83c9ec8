#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ml/MultiArray.h"

// Conversions between flat value lists and the stages' multi-arrays. Arrays made here are new,
// dense and row-major; a shape that does not hold exactly the values given (an empty shape holds
// one) or has a negative dimension throws platform::ml::ModelError::invalidArray.
namespace korvane::StyleTTS2MultiArray {

platform::ml::MultiArray makeFloat32(std::span<const float> values, const std::vector<std::int64_t>& shape);
platform::ml::MultiArray makeInt32(std::span<const std::int32_t> values, const std::vector<std::int64_t>& shape);
// Every element in logical (row-major) order as a float, whatever its type; a padded array is
// read through its strides.
std::vector<float> extractFloats(const platform::ml::MultiArray& array);
std::vector<std::int64_t> shape(const platform::ml::MultiArray& array);

}  // namespace korvane::StyleTTS2MultiArray
