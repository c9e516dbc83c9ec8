#pragma once

#include "platform/ml/MultiArray.h"

namespace korvane {

// Fills every logical element of a float32 array with `value` (as a float) or of an int32
// array with its integer part; padding slots are left alone, other types are not touched.
void reset(const platform::ml::MultiArray& array, double value);

// Reads the first and the last element (and discards them), so the memory is touched before
// a prediction; an empty array is left alone.
void prefetchToNeuralEngine(const platform::ml::MultiArray& array);

// Fills every logical element with zero, whatever the type; padding is left alone.
void zeroElements(const platform::ml::MultiArray& array);

}  // namespace korvane
