#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ml/MultiArray.h"

// Conversions between value lists and multi-arrays, shared by every model family. Every array
// made here is new, dense and row-major. A source array is read through its shape and strides, so
// padded outputs come across correctly, and halves are widened exactly. The product of a shape's
// dimensions (1 for an empty shape) must equal the number of values, else
// platform::ml::ModelError::invalidArray; a family with an error of its own checks first.
namespace korvane {

platform::ml::MultiArray int32Array(const platform::ml::MultiArray::Shape& shape, std::span<const std::int32_t> values);
platform::ml::MultiArray float16Array(const platform::ml::MultiArray::Shape& shape, std::span<const float> values);
platform::ml::MultiArray float32Array(const platform::ml::MultiArray::Shape& shape, std::span<const float> values);
// A copy of `source` in the given shape and element type.
platform::ml::MultiArray float16Array(const platform::ml::MultiArray::Shape& shape, const platform::ml::MultiArray& source);
platform::ml::MultiArray float32Array(const platform::ml::MultiArray::Shape& shape, const platform::ml::MultiArray& source);

// Every element in logical (row-major) order as a float, whatever its type.
std::vector<float> readFloats(const platform::ml::MultiArray& source);
// The first `count` elements (at most the array's count) in logical order as floats.
std::vector<float> readFloats(const platform::ml::MultiArray& source, std::size_t count);

}  // namespace korvane
