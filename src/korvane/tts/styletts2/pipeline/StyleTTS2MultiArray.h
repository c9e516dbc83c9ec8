#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ml/MultiArray.h"

// The stages' multi-arrays from flat value lists and signed shapes, through the package's shared
// conversions (korvane/shared/MultiArray+Values.h, which also reads arrays back). Arrays made
// here are new, dense and row-major; a shape that does not hold exactly the values given (an
// empty shape holds one) or has a negative dimension throws platform::ml::ModelError::invalidArray.
namespace korvane::StyleTTS2MultiArray {

platform::ml::MultiArray makeFloat32(std::span<const float> values, const std::vector<std::int64_t>& shape);
platform::ml::MultiArray makeInt32(std::span<const std::int32_t> values, const std::vector<std::int64_t>& shape);
std::vector<std::int64_t> shape(const platform::ml::MultiArray& array);

}  // namespace korvane::StyleTTS2MultiArray
