#pragma once

// Pieces for benchmarks of networks at their real size: the typed program builder of the tests
// with each matrix product added to a floor of the same products done directly with the
// runtime's GEMM on packed weights, and timing of the floor and the candidate alternately.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "AlternateTiming.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/ProgramBuilder.h"
#include "support/ml/TinyBundle.h"

namespace benchsupport {

namespace dsp = platform::dsp;

using testsupport::ints;
using testsupport::list;
using testsupport::Node;
using testsupport::randomValues;
using testsupport::tensor;

// The matrix products of a network on weights packed once, as the runtime holds them. One
// scratch left side and one result serve every product: their contents do not change the time.
class GemmFloor {
public:
    void add(std::size_t m, std::size_t n, std::size_t k, std::size_t times = 1) {
        const auto weights = randomValues(n * k, seed_++, 0.05f);
        products_.push_back({m, times, dsp::PackedMatrix(weights.data(), k, n, k, true)});
        left_ = std::max(left_, m * k);
        result_ = std::max(result_, m * n);
    }

    void run(std::size_t repeats = 1) {
        if (a_.size() < left_) a_ = randomValues(left_, 99, 1.0f);
        c_.resize(result_);
        for (std::size_t r = 0; r < repeats; ++r) {
            for (const auto& p : products_) {
                for (std::size_t t = 0; t < p.times; ++t) dsp::gemm(false, p.m, a_.data(), p.b.rows(), p.b, c_.data(), p.b.columns());
            }
        }
        benchmark::DoNotOptimize(c_.data());
    }

private:
    struct Product {
        std::size_t m, times;
        dsp::PackedMatrix b;
    };
    std::vector<Product> products_;
    std::size_t left_ = 0, result_ = 0;
    std::vector<float> a_, c_;
    unsigned seed_ = 1000;
};

// The typed program builder with its matrix products added to the floor.
class NetworkWriter : public testsupport::ProgramBuilder {
public:
    NetworkWriter(testsupport::TinyBundle& bundle, GemmFloor& floor)
        : ProgramBuilder(bundle, [&floor](std::size_t m, std::size_t n, std::size_t k, std::size_t times) { floor.add(m, n, k, times); }),
          floor_(floor) {}

    GemmFloor& floor() { return floor_; }

private:
    GemmFloor& floor_;
};

// Conformer-style blocks: half feed-forward, self-attention (position encodings left out: they
// add no matrix product of note), a convolution module of a gated pointwise layer, a depthwise
// kernel of 9, batch norm and a pointwise layer, half feed-forward, layer norm.
class ConformerWriter : public NetworkWriter {
public:
    ConformerWriter(testsupport::TinyBundle& bundle, GemmFloor& floor, int width, int heads, int ffn)
        : NetworkWriter(bundle, floor), width_(width), heads_(heads), ffn_(ffn) {}

    Node layerNorm(const Node& x) {
        const int c = x.shape.back();
        return op(x.shape, "layer_norm(x = " + x.name + ", axes = tensor<int32, [1]>([-1]), gamma = " +
                               constant({c}, std::vector<float>(static_cast<std::size_t>(c), 1.0f)) + ", beta = " + weight({c}, 0.01f) +
                               ", epsilon = fp32(0x1.4f8b58p-17))");
    }

    // Over channels [1, C, ...], one kernel per channel: no matrix product.
    Node depthwise(const Node& x, const std::vector<int>& kernel, int stride, int pad) {
        const int c = x.shape[1];
        std::vector<int> w = {c, 1}, shape = {x.shape[0], c};
        int taps = 1;
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            w.push_back(kernel[i]);
            taps *= kernel[i];
            shape.push_back((x.shape[2 + i] + 2 * pad - kernel[i]) / stride + 1);
        }
        return op(shape, "conv(x = " + x.name + ", weight = " + weight(w, std::sqrt(3.0f / static_cast<float>(taps))) +
                             ", bias = " + weight({c}, 0.01f) + ", strides = " + ints(std::vector<int>(kernel.size(), stride)) +
                             ", pad_type = string(\"custom\"), pad = " + ints(std::vector<int>(2 * kernel.size(), pad)) +
                             ", groups = int32(" + std::to_string(c) + "))");
    }

    Node lastSlice(const Node& x, int from, int to) {
        std::vector<int> shape = x.shape, begin(shape.size(), 0), end = shape;
        shape.back() = to - from;
        begin.back() = from;
        end.back() = to;
        return op(shape, "slice_by_index(x = " + x.name + ", begin = " + ints(begin) + ", end = " + ints(end) + ")");
    }

    // [1, bands, frames] to [1, frames / 8, width]: three stride-2 convolutions of 256 channels,
    // the last two depthwise and each followed by a pointwise one, then a projection.
    Node subsample(const Node& features) {
        Node x = reshape(features, {1, 1, features.shape[1], features.shape[2]});
        x = conv(x, 256, {3, 3}, {2, 2}, 1, true);
        for (int i = 0; i < 2; ++i) x = conv(depthwise(x, {3, 3}, 2, 1), 256, {1, 1}, {1, 1}, 0, true);
        const int frames = x.shape[3];
        return linear(reshape(transpose(x, {0, 3, 1, 2}), {1, frames, 256 * x.shape[2]}), width_);
    }

    Node halfFeedForward(const Node& x) {
        const Node h = linear(unary("silu", linear(layerNorm(x), ffn_)), width_);
        return binary("add", x, op(h.shape, "mul(x = " + h.name + ", y = fp32(0.5))"));
    }

    Node block(Node x) {
        const int frames = x.shape[1], headWidth = width_ / heads_;
        x = halfFeedForward(x);
        // Self-attention.
        const Node a = layerNorm(x);
        auto split = [&](const Node& y) { return transpose(reshape(y, {1, frames, heads_, headWidth}), {0, 2, 1, 3}); };
        const Node q = split(linear(a, width_)), k = split(linear(a, width_)), v = split(linear(a, width_));
        const Node scores = matmul({1, heads_, frames, frames}, q, k, true, frames, frames, headWidth, heads_);
        const Node p =
            unary("softmax", op(scores.shape, "mul(x = " + scores.name + ", y = fp32(" + std::to_string(1.0 / std::sqrt(headWidth)) + "))"),
                  ", axis = int32(-1)");
        const Node context = matmul({1, heads_, frames, headWidth}, p, v, false, frames, headWidth, frames, heads_);
        x = binary("add", x, linear(reshape(transpose(context, {0, 2, 1, 3}), {1, frames, width_}), width_));
        // Convolution module.
        const Node wide = linear(layerNorm(x), 2 * width_);
        const Node gated = binary("mul", lastSlice(wide, 0, width_), unary("sigmoid", lastSlice(wide, width_, 2 * width_)));
        const Node spread = depthwise(transpose(gated, {0, 2, 1}), {9}, 1, 4);
        const std::vector<float> ones(static_cast<std::size_t>(width_), 1.0f);
        const Node normed = op(spread.shape, "batch_norm(x = " + spread.name + ", mean = " + weight({width_}, 0.01f) +
                                                 ", variance = " + constant({width_}, ones) + ", gamma = " + constant({width_}, ones) +
                                                 ", beta = " + weight({width_}, 0.01f) + ", epsilon = fp32(0x1.4f8b58p-17))");
        x = binary("add", x, linear(transpose(unary("silu", normed), {0, 2, 1}), width_));
        return layerNorm(halfFeedForward(x));
    }

private:
    int width_, heads_, ffn_;
};

// A network built by a benchmark and the floor of its products.
struct Network {
    std::shared_ptr<platform::ml::Model> model;
    GemmFloor floor;
};

inline std::shared_ptr<platform::ml::Model> load(const testsupport::TinyBundle& bundle) {
    testsupport::TemporaryDirectory dir("ravik-bench-network");
    return bundle.load(dir.path());
}

// Times the floor and the candidate one after the other in each iteration (weights packed and
// buffers pooled by a first run); the manual time is the candidate's.
inline void alternate(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& candidate,
                      double audioSeconds) {
    dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    const AlternateTimes times = timeAlternately(state, floor, candidate);
    state.counters["candidate_ms"] = times.candidateMs;
    state.counters["gemm_floor_ms"] = times.floorMs;
    state.counters["ratio"] = times.ratio;
    state.counters["rtf"] = times.candidateMs / 1e3 / audioSeconds;
    dsp::setComputeThreadBudget(0);
}

}  // namespace benchsupport
