#include "platform/dsp/Gemm.h"

#include <cblas.h>

namespace platform::dsp {

namespace {
CBLAS_TRANSPOSE transpose(bool t) {
    return t ? CblasTrans : CblasNoTrans;
}
blasint dim(std::size_t n) {
    return static_cast<blasint>(n);
}
}  // namespace

void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
          std::size_t ldb, float beta, float* c, std::size_t ldc) {
    cblas_sgemm(CblasRowMajor, transpose(transA), transpose(transB), dim(m), dim(n), dim(k), 1.0f, a, dim(lda), b, dim(ldb), beta, c,
                dim(ldc));
}

void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const double* a, std::size_t lda, const double* b,
          std::size_t ldb, double beta, double* c, std::size_t ldc) {
    cblas_dgemm(CblasRowMajor, transpose(transA), transpose(transB), dim(m), dim(n), dim(k), 1.0, a, dim(lda), b, dim(ldb), beta, c,
                dim(ldc));
}

}  // namespace platform::dsp
