#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

// Matrix products for the model runtime and its benchmarks, on row-major matrices.
//
// Single precision runs on our own blocked kernels for the CPU's widest vector unit (AVX-512,
// else AVX2 with FMA, else portable code; InstructionSet.h), split over the compute threads
// (ComputeThreads.h).
// Every kernel accumulates each element in the same order (fused multiply-adds along k in
// blocks of gemmDepthBlock), so results are the same bit for bit on every CPU and thread
// count. Double precision goes to OpenBLAS.
//
// Notation: op(A) is m × k, B is k × n, C is m × n. A matrix X given "transposed" holds
// element (i, j) at x[j·ld + i] instead of x[i·ld + j]. Every dimension must be at most
// maxGemmDimension.
namespace platform::dsp {

constexpr std::size_t maxGemmDimension = 0x7FFFFFFF;
// The length of the runs along k that are summed before being added to C: long enough that a
// tile's multiply-adds outweigh its start and end and that C is read back seldom.
constexpr std::size_t gemmDepthBlock = 512;

// A right-hand operand rearranged once into the layout the kernels read, for weights used in
// many products. Copies share the rearranged data.
class PackedMatrix {
public:
    PackedMatrix() = default;
    // b is k × n (transposed: n × k, as a linear layer's [out, in] weight is).
    PackedMatrix(const float* b, std::size_t k, std::size_t n, std::size_t ldb, bool transposed);

    std::size_t rows() const { return k_; }
    std::size_t columns() const { return n_; }
    std::size_t bytes() const { return bytes_; }
    const float* data() const { return data_.get(); }
    std::size_t panelWidth() const { return panelWidth_; }

private:
    std::size_t k_ = 0, n_ = 0, bytes_ = 0, panelWidth_ = 0;
    std::shared_ptr<float> data_;
};

// A left-hand operand A (m × k) rearranged once into the layout the kernels read, for a constant
// weight multiplied by many right-hand sides (a convolution's weight by its columns), which a
// product would otherwise copy anew each time. Copies share the rearranged data.
class PackedLeftMatrix {
public:
    PackedLeftMatrix() = default;
    PackedLeftMatrix(const float* a, std::size_t m, std::size_t k, std::size_t lda);
    // A given a few rows at a time (a weight stored in another form, say): rows(context, first,
    // count, out) writes rows [first, first + count) of A to out, k values each. It runs on the
    // compute threads, several calls at once.
    PackedLeftMatrix(std::size_t m, std::size_t k, void (*rows)(const void* context, std::size_t first, std::size_t count, float* out),
                     const void* context);

    std::size_t rows() const { return m_; }
    std::size_t columns() const { return k_; }
    std::size_t bytes() const { return bytes_; }
    const float* data() const { return data_.get(); }
    std::size_t tileRows() const { return tileRows_; }
    // Writes A back out (m × k, rows k apart).
    void unpack(float* a) const;

private:
    void pack(const float* a, std::size_t lda, void (*rows)(const void*, std::size_t, std::size_t, float*), const void* context);
    std::size_t m_ = 0, k_ = 0, bytes_ = 0, tileRows_ = 0;
    std::shared_ptr<float> data_;
};

// What becomes of C's elements once their sums are complete, in this order: the biases are
// added, then `finish` runs in place over stretches of each row (an activation, say), while they
// are still in cache.
struct GemmEpilogue {
    const float* columnBias = nullptr;  // columnBias[j] added to column j
    const float* rowBias = nullptr;     // rowBias[i] added to row i
    void (*finish)(float* values, std::size_t count, const void* context) = nullptr;
    const void* context = nullptr;
    bool rectify = false;  // max(x, 0) after the biases (0 for NaN), applied as the values are written
};

// C = op(A)·B, plus the old C when accumulating.
void gemm(bool transA, std::size_t m, const float* a, std::size_t lda, const PackedMatrix& b, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue = {}, bool accumulate = false);

// C = A·B for B k × n; the same sums, in the same order, as for A given whole.
void gemm(const PackedLeftMatrix& a, std::size_t n, const float* b, std::size_t ldb, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue = {});

// C = op(A)·op(B) + beta·C (with beta 0, C is only written).
void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
          std::size_t ldb, float beta, float* c, std::size_t ldc, const GemmEpilogue& epilogue = {});
void gemm(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const double* a, std::size_t lda, const double* b,
          std::size_t ldb, double beta, double* c, std::size_t ldc);

// A right-hand operand B (k × n) that the caller writes straight into the layout the kernels
// read, a block at a time as the products need it, instead of building B in memory first (the
// columns of a convolution, say). write(context, row, rows, column, columns, out, stride) sets
// B's rows [row, row + rows) over columns [column, column + columns): element (row + r,
// column + j) at out[r·stride + j]. It runs on the compute threads, several calls at once.
struct MatrixWriter {
    std::size_t k = 0, n = 0;
    void (*write)(const void* context, std::size_t row, std::size_t rows, std::size_t column, std::size_t columns, float* out,
                  std::size_t stride) = nullptr;
    const void* context = nullptr;
};

// C = op(A)·B for a B the caller writes; the same sums, in the same order, as for B given whole.
void gemm(bool transA, std::size_t m, const float* a, std::size_t lda, const MatrixWriter& b, float* c, std::size_t ldc,
          const GemmEpilogue& epilogue = {});

// C = A·B for a B the caller writes (k must be A's columns).
void gemm(const PackedLeftMatrix& a, const MatrixWriter& b, float* c, std::size_t ldc, const GemmEpilogue& epilogue = {});

// count products of one size in one call (attention heads): product i reads A at
// a + aOffsets[i] and B at b + bOffsets[i] and writes C at c + i·cStride.
void gemmBatched(bool transA, bool transB, std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda,
                 std::span<const std::size_t> aOffsets, const float* b, std::size_t ldb, std::span<const std::size_t> bOffsets, float* c,
                 std::size_t ldc, std::size_t cStride);

}  // namespace platform::dsp
