#include "platform/dsp/Reduction.h"

#include <cmath>
#include <limits>

namespace platform::dsp {

namespace {

constexpr std::size_t lanes = 8;

template <typename Term>
float laneSum(std::size_t n, Term term) {
    float partial[lanes] = {};
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) partial[lane] += term(i + lane);
    }
    for (std::size_t lane = 0; i < n; ++i, ++lane) partial[lane] += term(i);
    // Pairwise, always in this order.
    for (std::size_t width = lanes / 2; width > 0; width /= 2) {
        for (std::size_t lane = 0; lane < width; ++lane) partial[lane] += partial[lane + width];
    }
    return partial[0];
}

}  // namespace

float sum(const float* a, std::size_t n) {
    return laneSum(n, [a](std::size_t i) { return a[i]; });
}

float dot(const float* a, const float* b, std::size_t n) {
    return laneSum(n, [a, b](std::size_t i) { return a[i] * b[i]; });
}

float sumOfSquares(const float* a, std::size_t n) {
    return laneSum(n, [a](std::size_t i) { return a[i] * a[i]; });
}

float maximum(const float* a, std::size_t n) {
    float peak = -std::numeric_limits<float>::infinity();
    bool sawNaN = false;
    for (std::size_t i = 0; i < n; ++i) {
        peak = a[i] > peak ? a[i] : peak;
        sawNaN |= a[i] != a[i];
    }
    return sawNaN ? std::numeric_limits<float>::quiet_NaN() : peak;
}

float sumOfShiftedExponentials(const float* a, float shift, std::size_t n) {
    return laneSum(n, [a, shift](std::size_t i) { return std::exp(a[i] - shift); });
}

}  // namespace platform::dsp
