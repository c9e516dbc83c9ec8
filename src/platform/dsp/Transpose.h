#pragma once

#include <cstddef>

namespace platform::dsp {

// out (columns × rows) = the transpose of a (rows × columns). Rows of a lie aStride elements
// apart and rows of out outStride apart (the column and row counts for dense matrices); out must
// not overlap a.
void transpose(const float* a, std::size_t rows, std::size_t columns, std::size_t aStride, float* out, std::size_t outStride);

}  // namespace platform::dsp
