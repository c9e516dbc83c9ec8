#include "platform/dsp/VectorMath.h"

#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/VectorMathKernels.h"

namespace platform::dsp::math {

namespace {

const mathkernels::MathKernels& kernels() {
    return activeKernels(mathkernels::portableKernels, mathkernels::avx2Kernels, mathkernels::avx512Kernels);
}

}  // namespace

void exp(const float* x, float* y, std::size_t n) {
    kernels().exp(x, y, n);
}
void log(const float* x, float* y, std::size_t n) {
    kernels().log(x, y, n);
}
void sigmoid(const float* x, float* y, std::size_t n) {
    kernels().sigmoid(x, y, n);
}
void silu(const float* x, float* y, std::size_t n) {
    kernels().silu(x, y, n);
}
void tanh(const float* x, float* y, std::size_t n) {
    kernels().tanh(x, y, n);
}
void erf(const float* x, float* y, std::size_t n) {
    kernels().erf(x, y, n);
}
void geluExact(const float* x, float* y, std::size_t n) {
    kernels().geluExact(x, y, n);
}
void geluTanh(const float* x, float* y, std::size_t n) {
    kernels().geluTanh(x, y, n);
}
void geluSigmoid(const float* x, float* y, std::size_t n) {
    kernels().geluSigmoid(x, y, n);
}
void relu(const float* x, float* y, std::size_t n) {
    kernels().relu(x, y, n);
}
void softmax(const float* x, float* y, std::size_t n) {
    kernels().softmax(x, y, n);
}
void moments(const float* x, std::size_t n, double& mean, double& variance) {
    kernels().moments(x, n, mean, variance);
}
void normalize(const float* x, float* y, std::size_t n, float mean, float meanLow, float scale, const float* gamma, const float* beta) {
    kernels().normalize(x, y, n, mean, meanLow, scale, gamma, beta);
}
void scaleAbout(const float* x, float* y, std::size_t n, float centre, float scale, float shift) {
    kernels().scaleAbout(x, y, n, centre, scale, shift);
}
void weightedSum(const WeightedSum& sum, float* y) {
    kernels().weightedSum(sum, y);
}
void arithmetic(Arithmetic op, const float* a, std::size_t aStep, const float* b, std::size_t bStep, float* out, std::size_t n) {
    kernels().arithmetic(op, a, aStep, b, bStep, out, n);
}
void splitPairs(const float* x, std::size_t n, float* even, float* odd, std::size_t rows, std::size_t xStride, std::size_t outStride) {
    kernels().splitPairs(x, n, even, odd, rows, xStride, outStride);
}
void addStrided(const float* x, std::size_t n, float* y, std::size_t step) {
    kernels().addStrided(x, n, y, step);
}

}  // namespace platform::dsp::math
