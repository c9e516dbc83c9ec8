#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/dsp/InstructionSet.h"
#include "platform/dsp/TapSums.h"

using platform::dsp::InstructionSet;
using platform::dsp::TapSums;

namespace {

// The sums one element at a time: the taps fused-multiply-added in order, from the bias or
// from 0 with the bias added after, then max(x, 0) with 0 for NaN.
std::vector<float> reference(const TapSums& s, std::size_t planeSize) {
    std::vector<float> y(s.outputs * planeSize, 7.0f);
    for (std::size_t o = 0; o < s.outputs; ++o) {
        for (std::size_t r = 0; r < s.rows; ++r) {
            for (std::size_t i = 0; i < s.n; ++i) {
                float acc = s.bias && s.biasFirst ? s.bias[o] : 0.0f;
                for (std::size_t t = 0; t < s.taps; ++t)
                    acc = std::fma(s.weights[o * s.weightStride + t], s.sources[t][r * s.sourceStride + i], acc);
                if (s.bias && !s.biasFirst) acc += s.bias[o];
                if (s.rectify) acc = acc > 0 ? acc : 0.0f;
                y[o * s.outputStride + r * s.yStride + i] = acc;
            }
        }
    }
    return y;
}

}  // namespace

// Every instruction set gives the reference's bits, over outputs taken six, four and one at a time,
// rows four at a time and alone, rows of four, two and one vectors and a part of one, with and
// without a bias (first or after), rectified or not. The inputs hold ±0 and a
// NaN, so the signs of zeros and NaNs are checked too.
TEST(TapSums, EveryInstructionSetGivesTheOrderedSumsBits) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> real(-2, 2);
    std::vector<float> input(4096);
    for (auto& v : input) v = real(rng);
    input[3] = -0.0f;
    input[200] = 0.0f;
    input[1000] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> weights(11 * 11), bias(11);
    for (auto& v : weights) v = real(rng);
    for (auto& v : bias) v = real(rng);
    weights[0] = 0.0f;
    const InstructionSet best = platform::dsp::activeInstructionSet();
    for (std::size_t n : {1, 13, 37, 64, 71}) {
        for (std::size_t outputs : {1, 11}) {
            for (int mode = 0; mode < 16; ++mode) {
                const std::size_t taps = mode % 2 ? 11 : 9, rows = 7, sourceStride = 75, yStride = n + 3, plane = rows * yStride + 5;
                std::vector<const float*> sources(taps);
                for (std::size_t t = 0; t < taps; ++t) sources[t] = input.data() + t * 37 + t % 3;
                TapSums s;
                s.sources = sources.data();
                s.taps = taps;
                s.n = n;
                s.rows = rows;
                s.sourceStride = sourceStride;
                s.outputs = outputs;
                s.weights = weights.data();
                s.weightStride = taps;
                s.bias = mode & 2 ? bias.data() : nullptr;
                s.biasFirst = mode & 4;
                s.rectify = mode & 8;
                s.yStride = yStride;
                s.outputStride = plane;
                const std::vector<float> expected = reference(s, plane);
                for (InstructionSet set : {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
                    if (!platform::dsp::useInstructionSet(set)) continue;
                    SCOPED_TRACE("n " + std::to_string(n) + ", outputs " + std::to_string(outputs) + ", mode " + std::to_string(mode) +
                                 ", set " + std::to_string(static_cast<int>(set)));
                    std::vector<float> y(outputs * plane, 7.0f);
                    s.y = y.data();
                    platform::dsp::sumTaps(s);
                    EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(float)), 0);
                }
            }
        }
    }
    platform::dsp::useInstructionSet(best);
}
