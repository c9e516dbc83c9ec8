#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/dsp/Fft.h"

using platform::dsp::ComplexFft;
using platform::dsp::RealFft;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// The textbook sum in double precision.
Spectrum directDft(const std::vector<float>& re, const std::vector<float>& im, int sign = -1) {
    const std::size_t n = re.size();
    Spectrum roots(n), out(n);
    for (std::size_t j = 0; j < n; ++j) roots[j] = std::polar(1.0, sign * 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t j = 0; j < n; ++j) sum += std::complex<double>(re[j], im[j]) * roots[(k * j) % n];
        out[k] = sum;
    }
    return out;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// Largest error relative to the largest bin: single precision with a
// logarithmic growth bound.
void expectClose(const Spectrum& expected, const float* re, const float* im, std::size_t count) {
    double peak = 0, worst = 0;
    for (std::size_t k = 0; k < count; ++k) {
        peak = std::max(peak, std::abs(expected[k]));
        worst = std::max(worst, std::abs(expected[k] - std::complex<double>(re[k], im[k])));
    }
    const double bound = 1e-6 * (1.0 + std::log2(static_cast<double>(expected.size())));
    EXPECT_LE(worst, bound * std::max(peak, 1.0)) << "length " << expected.size();
}

const std::size_t kLengths[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

}  // namespace

TEST(ComplexFft, ForwardAndInverseMatchTheDirectSumAtEveryLength) {
    for (std::size_t n : kLengths) {
        auto re = noise(n, 1), im = noise(n, 2);
        ComplexFft fft(n);
        std::vector<float> outRe(n), outIm(n);
        fft.transform(re.data(), im.data(), outRe.data(), outIm.data());
        expectClose(directDft(re, im), outRe.data(), outIm.data(), n);
        fft.transform(re.data(), im.data(), outRe.data(), outIm.data(), ComplexFft::Direction::inverse);
        expectClose(directDft(re, im, +1), outRe.data(), outIm.data(), n);
    }
}

TEST(ComplexFft, InPlaceGivesTheSameBitsAsOutOfPlace) {
    // 512 has an odd stage count, 256 an even one: both in-place routes.
    for (std::size_t n : {8u, 256u, 512u}) {
        auto re = noise(n, 3), im = noise(n, 4);
        ComplexFft fft(n);
        std::vector<float> outRe(n), outIm(n);
        fft.transform(re.data(), im.data(), outRe.data(), outIm.data());
        fft.transform(re.data(), im.data(), re.data(), im.data());
        EXPECT_EQ(re, outRe) << n;
        EXPECT_EQ(im, outIm) << n;
    }
}

TEST(RealFft, ForwardMatchesTheDirectSumAndPowerIsItsSquaredMagnitude) {
    for (std::size_t n : kLengths) {
        if (n < 2) continue;
        auto x = noise(n, 5);
        RealFft fft(n);
        ASSERT_EQ(fft.binCount(), n / 2 + 1);
        std::vector<float> re(fft.binCount(), 7.0f), im(fft.binCount(), 7.0f), power(fft.binCount());
        fft.forward(x.data(), re.data(), im.data());
        expectClose(directDft(x, std::vector<float>(n, 0.0f)), re.data(), im.data(), fft.binCount());
        EXPECT_EQ(im.front(), 0.0f);
        EXPECT_EQ(im.back(), 0.0f);

        fft.powerSpectrum(x.data(), power.data());
        for (std::size_t k = 0; k < fft.binCount(); ++k) EXPECT_EQ(power[k], re[k] * re[k] + im[k] * im[k]) << n << " bin " << k;
    }
}

TEST(RealFft, PureToneLandsInItsBin) {
    const std::size_t n = 512;
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 10.0 * static_cast<double>(i) / n));
    RealFft fft(n);
    std::vector<float> power(fft.binCount());
    fft.powerSpectrum(x.data(), power.data());
    EXPECT_NEAR(power[10], 256.0f * 256.0f, 1.0f);
    for (std::size_t k = 0; k < power.size(); ++k)
        if (k != 10) {
            EXPECT_LT(power[k], 1e-6f) << k;
        }
}

TEST(Fft, OnlyPowersOfTwoAreAccepted) {
    for (std::size_t n : {0u, 3u, 400u, 1000u}) {
        EXPECT_FALSE(ComplexFft::supportsLength(n));
        EXPECT_THROW(ComplexFft{n}, std::invalid_argument);
        EXPECT_THROW(RealFft{n}, std::invalid_argument);
    }
    EXPECT_TRUE(ComplexFft::supportsLength(1));
    EXPECT_FALSE(RealFft::supportsLength(1));
    EXPECT_THROW(RealFft{1}, std::invalid_argument);
}
