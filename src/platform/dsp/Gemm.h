#pragma once

#include <cstddef>

// Matrix products for the model runtime and its benchmarks: C = op(A)·op(B) + beta·C on
// row-major matrices, op being the identity or the transpose. Every dimension must fit a
// 32-bit signed integer.
namespace platform::dsp {

void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
          std::size_t ldb, float beta, float* c, std::size_t ldc);
void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const double* a, std::size_t lda, const double* b,
          std::size_t ldb, double beta, double* c, std::size_t ldc);

// The largest dimension gemm accepts.
constexpr std::size_t maxGemmDimension = 0x7FFFFFFF;

}  // namespace platform::dsp
