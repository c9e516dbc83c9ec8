#pragma once

#include <cstddef>

// Element-wise functions and row operations of the model runtime on float arrays, vectorised
// for the CPU's widest unit (InstructionSet.h). Every instruction set computes the same
// operations in the same order (fused multiply-adds throughout, sums in double in a fixed
// order), so results agree bit for bit on every CPU. An output may be the input array.
//
// Largest errors against the exact function, in units in the last place of the result, over
// all floats (checked by the tests on a dense sweep): exp 1, log 1, sigmoid 2, silu 3, tanh 3, erf 3;
// results below the normal range (under 2^−126) are within 2^−140. The gelu forms are built from
// these as their definitions read. Results overflow and underflow as the exact function's do;
// NaN stays NaN.
namespace platform::dsp::math {

void exp(const float* x, float* y, std::size_t n);
// The natural logarithm: −inf at ±0, NaN below 0.
void log(const float* x, float* y, std::size_t n);
// 1 / (1 + e^−x)
void sigmoid(const float* x, float* y, std::size_t n);
// x / (1 + e^−x)
void silu(const float* x, float* y, std::size_t n);
void tanh(const float* x, float* y, std::size_t n);
void erf(const float* x, float* y, std::size_t n);
// x · Φ(x) = x/2 · (1 + erf(x / √2))
void geluExact(const float* x, float* y, std::size_t n);
// x/2 · (1 + tanh(√(2/π) · (x + 0.044715 x³)))
void geluTanh(const float* x, float* y, std::size_t n);
// x / (1 + e^(−1.702 x))
void geluSigmoid(const float* x, float* y, std::size_t n);
// x > 0 ? x : 0 (0 for NaN)
void relu(const float* x, float* y, std::size_t n);

// out = a op b element by element; with aStep or bStep 0 that operand is one value used for all.
// maximum and minimum give a NaN operand (a's when both are), and a when a and b compare equal.
enum class Arithmetic { add, subtract, multiply, divide, maximum, minimum };
void arithmetic(Arithmetic op, const float* a, std::size_t aStep, const float* b, std::size_t bStep, float* out, std::size_t n);

// y = e^(x − max x) / Σ e^(x − max x) over one row
void softmax(const float* x, float* y, std::size_t n);
// The mean and biased variance of one row, summed in double.
void moments(const float* x, std::size_t n, double& mean, double& variance);
// y = (x − mean − meanLow) · scale · gamma + beta over one row; gamma and beta may be null (1 and
// 0). meanLow is what the mean lost when rounded to float: rows far from 0 keep their digits.
void normalize(const float* x, float* y, std::size_t n, float mean, float meanLow, float scale, const float* gamma, const float* beta);
// y = (x − centre) · scale + shift over one row, the last two steps one fused multiply-add.
void scaleAbout(const float* x, float* y, std::size_t n, float centre, float scale, float shift);
// Over `rows` rows of n: y[r·yStride + i] = bias + Σ_t weights[t] · sources[t][r·sourceStride + i],
// the terms added in order (a depthwise convolution's windows).
struct WeightedSum {
    const float* const* sources = nullptr;
    const float* weights = nullptr;
    std::size_t terms = 0;
    float bias = 0;
    std::size_t n = 0, rows = 1, sourceStride = 0, yStride = 0;
};
void weightedSum(const WeightedSum& sum, float* y);
// even[i] = x[2i], odd[i] = x[2i + 1] for the n elements of x (a stride's two phases); over
// `rows` rows, row r of x at x + r·xStride, of even and odd at r·outStride.
void splitPairs(const float* x, std::size_t n, float* even, float* odd, std::size_t rows = 1, std::size_t xStride = 0,
                std::size_t outStride = 0);
// y[i·step] += x[i] for the n elements of x (a transposed convolution's taps landing on every
// step-th output).
void addStrided(const float* x, std::size_t n, float* y, std::size_t step);

}  // namespace platform::dsp::math
