#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/MultiArray.h"

// Multi-arrays for the Supertonic-3 stages, counted with this family's error; the package's shared
// conversions (korvane/shared/MultiArray+Values.h) make them and read arrays back.
namespace korvane::Supertonic3MultiArray {

// New dense arrays of the shape holding the values in order. Throws
// Supertonic3Error::invalidTensorShape (stage "makeFloat32" / "makeInt32") when the shape's
// element count (1 for an empty shape) is not the number of values.
platform::ml::MultiArray makeFloat32(const std::vector<float>& values, const platform::ml::MultiArray::Shape& shape);
platform::ml::MultiArray makeInt32(const std::vector<std::int32_t>& values, const platform::ml::MultiArray::Shape& shape);

// "[1, 144, 14]".
std::string shapeText(const platform::ml::MultiArray::Shape& shape);

}  // namespace korvane::Supertonic3MultiArray
