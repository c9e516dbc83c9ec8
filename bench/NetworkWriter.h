#pragma once

// Pieces for benchmarks of networks at their real size: random weights, a writer of program
// statements that adds each matrix product to a floor of the same products done directly with
// the runtime's GEMM on packed weights, and timing of the floor and the candidate alternately.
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

#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

namespace benchsupport {

namespace dsp = platform::dsp;

inline std::vector<float> randomValues(std::size_t n, unsigned seed, float scale) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = d(random);
    return v;
}

inline std::string list(const std::vector<int>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + std::to_string(values[i]);
    return text;
}

inline std::string tensor(const std::vector<int>& shape) {
    return "tensor<fp32, [" + list(shape) + "]>";
}

inline std::string ints(const std::vector<int>& values) {
    return "tensor<int32, [" + std::to_string(values.size()) + "]>([" + list(values) + "])";
}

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

struct Node {
    std::string name;
    std::vector<int> shape;
};

// Writes a program's statements and weights, and adds each matrix product to the floor.
class NetworkWriter {
public:
    NetworkWriter(testsupport::TinyBundle& bundle, GemmFloor& floor) : bundle_(bundle), floor_(floor) {}

    const std::string& body() const { return body_; }
    GemmFloor& floor() { return floor_; }
    void statement(const std::string& text) { body_ += "        " + text + ";\n"; }

    Node op(const std::vector<int>& shape, const std::string& expression, std::string name = {}, const std::string& type = "fp32") {
        if (name.empty()) name = "t" + std::to_string(names_++);
        body_ += "        tensor<" + type + ", [" + list(shape) + "]> " + name + " = " + expression + ";\n";
        return {name, shape};
    }

    std::string constant(const std::vector<int>& shape, const std::vector<float>& values) {
        const std::string name = "w" + std::to_string(names_++);
        bundle_.weights(name, values);
        op(shape, "const()[val = " + tensor(shape) + "(${" + name + "})]", name);
        return name;
    }

    std::string weight(const std::vector<int>& shape, float scale) {
        const auto count = std::accumulate(shape.begin(), shape.end(), std::size_t{1}, std::multiplies<>());
        return constant(shape, randomValues(count, seed_++, scale));
    }

    // Over one or two spatial axes, padded by `pad` on every side, with a bias.
    Node conv(const Node& x, int out, const std::vector<int>& kernel, const std::vector<int>& strides, int pad, bool relu,
              int dilation = 1) {
        std::vector<int> w = {out, x.shape[1]}, shape = {x.shape[0], out};
        w.insert(w.end(), kernel.begin(), kernel.end());
        std::size_t positions = static_cast<std::size_t>(x.shape[0]), depth = static_cast<std::size_t>(x.shape[1]);
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            shape.push_back((x.shape[2 + i] + 2 * pad - dilation * (kernel[i] - 1) - 1) / strides[i] + 1);
            positions *= static_cast<std::size_t>(shape.back());
            depth *= static_cast<std::size_t>(kernel[i]);
        }
        floor_.add(positions, static_cast<std::size_t>(out), depth);
        const Node y = op(shape, "conv(x = " + x.name + ", weight = " + weight(w, std::sqrt(6.0f / static_cast<float>(depth))) +
                                     ", bias = " + weight({out}, 0.01f) + ", strides = " + ints(strides) +
                                     ", dilations = " + ints(std::vector<int>(kernel.size(), dilation)) +
                                     ", pad_type = string(\"custom\"), pad = " + ints(std::vector<int>(2 * kernel.size(), pad)) + ")");
        return relu ? op(shape, "relu(x = " + y.name + ")") : y;
    }

    // Over one axis; its products are each input position times the whole kernel.
    Node convTranspose(const Node& x, int out, int kernel, int stride, int pad) {
        const int in = x.shape[1];
        const std::vector<int> shape = {x.shape[0], out, (x.shape[2] - 1) * stride - 2 * pad + kernel};
        floor_.add(static_cast<std::size_t>(x.shape[0] * x.shape[2]), static_cast<std::size_t>(out * kernel), static_cast<std::size_t>(in));
        return op(shape, "conv_transpose(x = " + x.name + ", weight = " +
                             weight({in, out, kernel}, std::sqrt(3.0f / static_cast<float>(in))) + ", bias = " + weight({out}, 0.01f) +
                             ", strides = " + ints({stride}) + ", pad_type = string(\"custom\"), pad = " + ints({pad, pad}) + ")");
    }

    // A product of two activations; the floor gets `count` products of m × k by k × n.
    Node matmul(const std::vector<int>& shape, const Node& x, const Node& y, bool transposeY, std::size_t m, std::size_t n, std::size_t k,
                std::size_t count = 1) {
        floor_.add(m, n, k, count);
        return op(shape, "matmul(x = " + x.name + ", y = " + y.name + ", transpose_y = bool(" + (transposeY ? "true" : "false") + "))");
    }

    // Over the last axis.
    Node linear(const Node& x, int out, bool bias = true, const std::vector<float>& biasValues = {}) {
        std::vector<int> shape = x.shape;
        const int in = shape.back();
        shape.back() = out;
        const auto rows = std::accumulate(x.shape.begin(), x.shape.end() - 1, std::size_t{1}, std::multiplies<>());
        floor_.add(rows, static_cast<std::size_t>(out), static_cast<std::size_t>(in));
        return op(shape,
                  "linear(x = " + x.name + ", weight = " + weight({out, in}, std::sqrt(3.0f / static_cast<float>(in))) +
                      (bias ? ", bias = " + (biasValues.empty() ? weight({out}, 0.01f) : constant({out}, biasValues)) : std::string()) +
                      ")");
    }

    struct Recurrent {
        Node y, h, c;
    };
    // x is [steps, batch, inputs]; states [1, batch, directions × hidden].
    Recurrent lstm(const Node& x, int hidden, bool bidirectional, const std::string& h0, const std::string& c0) {
        const int steps = x.shape[0], batch = x.shape[1], in = x.shape[2], directions = bidirectional ? 2 : 1;
        std::string args = "lstm(x = " + x.name + ", initial_h = " + h0 + ", initial_c = " + c0;
        for (int d = 0; d < directions; ++d) {
            const std::string suffix = d ? "_back" : "";
            const float scale = 1.0f / std::sqrt(static_cast<float>(hidden));
            args += ", weight_ih" + suffix + " = " + weight({4 * hidden, in}, scale) + ", weight_hh" + suffix + " = " +
                    weight({4 * hidden, hidden}, scale) + ", bias" + suffix + " = " + weight({4 * hidden}, scale);
            floor_.add(static_cast<std::size_t>(steps * batch), static_cast<std::size_t>(4 * hidden), static_cast<std::size_t>(in));
            floor_.add(static_cast<std::size_t>(batch), static_cast<std::size_t>(4 * hidden), static_cast<std::size_t>(hidden),
                       static_cast<std::size_t>(steps));
        }
        args += std::string(", direction = string(\"") + (bidirectional ? "bidirectional" : "forward") + "\"), output_sequence = true)";
        const std::string base = "t" + std::to_string(names_++);
        const std::vector<int> state = {1, batch, directions * hidden};
        body_ += "        " + tensor({steps, batch, directions * hidden}) + " " + base + "_y, " + tensor(state) + " " + base + "_h, " +
                 tensor(state) + " " + base + "_c = " + args + ";\n";
        return {{base + "_y", {steps, batch, directions * hidden}}, {base + "_h", state}, {base + "_c", state}};
    }

    Node reshape(const Node& x, const std::vector<int>& shape, const std::string& name = {}) {
        return op(shape, "reshape(x = " + x.name + ", shape = " + ints(shape) + ")", name);
    }

    // With numpy-style broadcasting.
    Node binary(const std::string& kind, const Node& x, const Node& y) {
        std::vector<int> shape = x.shape.size() >= y.shape.size() ? x.shape : y.shape;
        const std::vector<int>& other = x.shape.size() >= y.shape.size() ? y.shape : x.shape;
        for (std::size_t i = 0; i < other.size(); ++i) {
            int& d = shape[shape.size() - other.size() + i];
            d = std::max(d, other[i]);
        }
        return op(shape, kind + "(x = " + x.name + ", y = " + y.name + ")");
    }

    Node unary(const std::string& kind, const Node& x, const std::string& extra = {}) {
        return op(x.shape, kind + "(x = " + x.name + extra + ")");
    }

    // Channels [from, to) of a [batch, channels, length] tensor.
    Node channels(const Node& x, int from, int to) {
        return op({x.shape[0], to - from, x.shape[2]}, "slice_by_index(x = " + x.name + ", begin = " + ints({0, from, 0}) +
                                                           ", end = " + ints({x.shape[0], to, x.shape[2]}) + ")");
    }

    // Squared magnitude of a learned Fourier analysis whose real parts are the first half of the channels.
    Node power(const Node& spectrum) {
        const int bins = spectrum.shape[1] / 2;
        const Node re = channels(spectrum, 0, bins), im = channels(spectrum, bins, 2 * bins);
        return binary("add", binary("mul", re, re), binary("mul", im, im));
    }

    Node reduce(const std::string& kind, const Node& x, int axis) {
        std::vector<int> shape = x.shape;
        shape[static_cast<std::size_t>(axis)] = 1;
        return op(shape, kind + "(x = " + x.name + ", axes = " + ints({axis}) + ", keep_dims = bool(true))");
    }

    Node transpose(const Node& x, const std::vector<int>& perm) {
        std::vector<int> shape;
        for (int p : perm) shape.push_back(x.shape[static_cast<std::size_t>(p)]);
        return op(shape, "transpose(x = " + x.name + ", perm = " + ints(perm) + ")");
    }

    Node maxPool(const Node& x, int window) {
        return op({x.shape[0], x.shape[1], x.shape[2] / window}, "max_pool(x = " + x.name + ", kernel_sizes = " + ints({window}) +
                                                                     ", strides = " + ints({window}) + ", pad_type = string(\"valid\"))");
    }

    Node instanceNorm(const Node& x) {
        const int c = x.shape[1];
        return op(x.shape, "instance_norm(x = " + x.name +
                               ", gamma = " + constant({c}, std::vector<float>(static_cast<std::size_t>(c), 1.0f)) +
                               ", beta = " + weight({c}, 0.01f) + ", epsilon = fp32(0x1.4f8b58p-17))");
    }

    Node scalarAdd(const Node& x, const std::string& value) { return op(x.shape, "add(x = " + x.name + ", y = fp32(" + value + "))"); }

private:
    testsupport::TinyBundle& bundle_;
    GemmFloor& floor_;
    std::string body_;
    int names_ = 0;
    unsigned seed_ = 1;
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

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times the floor and the candidate one after the other in each iteration; the manual time is
// the candidate's.
inline void alternate(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& candidate,
                      double audioSeconds) {
    dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    candidate();  // warm: weights packed, buffers pooled
    std::vector<double> candidateTimes, floorTimes, ratios;
    for (auto _ : state) {
        const auto floorStart = std::chrono::steady_clock::now();
        floor();
        const auto candidateStart = std::chrono::steady_clock::now();
        candidate();
        const auto end = std::chrono::steady_clock::now();
        const double floorSeconds = std::chrono::duration<double>(candidateStart - floorStart).count();
        const double candidateSeconds = std::chrono::duration<double>(end - candidateStart).count();
        state.SetIterationTime(candidateSeconds);
        floorTimes.push_back(floorSeconds * 1e3);
        candidateTimes.push_back(candidateSeconds * 1e3);
        ratios.push_back(candidateSeconds / floorSeconds);
    }
    state.counters["candidate_ms"] = median(candidateTimes);
    state.counters["gemm_floor_ms"] = median(floorTimes);
    state.counters["ratio"] = median(ratios);
    state.counters["rtf"] = median(candidateTimes) / 1e3 / audioSeconds;
    dsp::setComputeThreadBudget(0);
}

}  // namespace benchsupport
