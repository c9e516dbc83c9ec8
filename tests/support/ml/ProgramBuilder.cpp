#include "support/ml/ProgramBuilder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace testsupport {

std::string list(const std::vector<std::int64_t>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + std::to_string(values[i]);
    return text;
}

std::string tensor(const std::vector<std::int64_t>& shape, const std::string& type) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + (shape[i] < 0 ? std::string("?") : std::to_string(shape[i]));
    return "tensor<" + type + ", [" + text + "]>";
}

std::string ints(const std::vector<std::int64_t>& values) {
    return "tensor<int32, [" + std::to_string(values.size()) + "]>([" + list(values) + "])";
}

std::string statement(const std::string& type, const std::string& name, const std::string& expression) {
    return "        " + type + " " + name + " = " + expression + ";\n";
}

std::vector<float> randomValues(std::size_t count, unsigned seed, float scale) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(count);
    for (float& x : v) x = d(random);
    return v;
}

ProgramBuilder::ProgramBuilder(TinyBundle& bundle, ProductHook products) : bundle_(bundle), products_(std::move(products)) {}

void ProgramBuilder::product(std::size_t m, std::size_t n, std::size_t k, std::size_t times) const {
    if (products_) products_(m, n, k, times);
}

Node ProgramBuilder::op(const std::vector<int>& shape, const std::string& expression, std::string name, const std::string& type) {
    if (name.empty()) name = "t" + std::to_string(names_++);
    body_ += testsupport::statement(tensor(shape, type), name, expression);
    return {name, shape};
}

std::string ProgramBuilder::constant(const std::vector<int>& shape, const std::vector<float>& values) {
    const std::string name = "w" + std::to_string(names_++);
    bundle_.weights(name, values);
    op(shape, "const()[val = " + tensor(shape) + "(${" + name + "})]", name);
    return name;
}

std::string ProgramBuilder::weight(const std::vector<int>& shape, float scale) {
    const auto count = std::accumulate(shape.begin(), shape.end(), std::size_t{1}, std::multiplies<>());
    return constant(shape, randomValues(count, seed_++, scale));
}

Node ProgramBuilder::conv(const Node& x, int out, const std::vector<int>& kernel, const std::vector<int>& strides, int pad, bool relu,
                          int dilation) {
    std::vector<int> w = {out, x.shape[1]}, shape = {x.shape[0], out};
    w.insert(w.end(), kernel.begin(), kernel.end());
    std::size_t positions = static_cast<std::size_t>(x.shape[0]), depth = static_cast<std::size_t>(x.shape[1]);
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        shape.push_back((x.shape[2 + i] + 2 * pad - dilation * (kernel[i] - 1) - 1) / strides[i] + 1);
        positions *= static_cast<std::size_t>(shape.back());
        depth *= static_cast<std::size_t>(kernel[i]);
    }
    product(positions, static_cast<std::size_t>(out), depth);
    const Node y = op(shape, "conv(x = " + x.name + ", weight = " + weight(w, std::sqrt(6.0f / static_cast<float>(depth))) +
                                 ", bias = " + weight({out}, 0.01f) + ", strides = " + ints(strides) +
                                 ", dilations = " + ints(std::vector<int>(kernel.size(), dilation)) +
                                 ", pad_type = string(\"custom\"), pad = " + ints(std::vector<int>(2 * kernel.size(), pad)) + ")");
    return relu ? op(shape, "relu(x = " + y.name + ")") : y;
}

Node ProgramBuilder::convTranspose(const Node& x, int out, int kernel, int stride, int pad) {
    const int in = x.shape[1];
    const std::vector<int> shape = {x.shape[0], out, (x.shape[2] - 1) * stride - 2 * pad + kernel};
    product(static_cast<std::size_t>(x.shape[0] * x.shape[2]), static_cast<std::size_t>(out * kernel), static_cast<std::size_t>(in));
    return op(shape, "conv_transpose(x = " + x.name + ", weight = " + weight({in, out, kernel}, std::sqrt(3.0f / static_cast<float>(in))) +
                         ", bias = " + weight({out}, 0.01f) + ", strides = " + ints({stride}) +
                         ", pad_type = string(\"custom\"), pad = " + ints({pad, pad}) + ")");
}

Node ProgramBuilder::matmul(const std::vector<int>& shape, const Node& x, const Node& y, bool transposeY, std::size_t m, std::size_t n,
                            std::size_t k, std::size_t count) {
    product(m, n, k, count);
    return op(shape, "matmul(x = " + x.name + ", y = " + y.name + ", transpose_y = bool(" + (transposeY ? "true" : "false") + "))");
}

Node ProgramBuilder::linear(const Node& x, int out, bool bias, const std::vector<float>& biasValues) {
    std::vector<int> shape = x.shape;
    const int in = shape.back();
    shape.back() = out;
    const auto rows = std::accumulate(x.shape.begin(), x.shape.end() - 1, std::size_t{1}, std::multiplies<>());
    product(rows, static_cast<std::size_t>(out), static_cast<std::size_t>(in));
    return op(shape, "linear(x = " + x.name + ", weight = " + weight({out, in}, std::sqrt(3.0f / static_cast<float>(in))) +
                         (bias ? ", bias = " + (biasValues.empty() ? weight({out}, 0.01f) : constant({out}, biasValues)) : std::string()) +
                         ")");
}

ProgramBuilder::Recurrent ProgramBuilder::lstm(const Node& x, int hidden, bool bidirectional, const std::string& h0,
                                               const std::string& c0) {
    const int steps = x.shape[0], batch = x.shape[1], in = x.shape[2], directions = bidirectional ? 2 : 1;
    std::string args = "lstm(x = " + x.name + ", initial_h = " + h0 + ", initial_c = " + c0;
    for (int d = 0; d < directions; ++d) {
        const std::string suffix = d ? "_back" : "";
        const float scale = 1.0f / std::sqrt(static_cast<float>(hidden));
        args += ", weight_ih" + suffix + " = " + weight({4 * hidden, in}, scale) + ", weight_hh" + suffix + " = " +
                weight({4 * hidden, hidden}, scale) + ", bias" + suffix + " = " + weight({4 * hidden}, scale);
        product(static_cast<std::size_t>(steps * batch), static_cast<std::size_t>(4 * hidden), static_cast<std::size_t>(in));
        product(static_cast<std::size_t>(batch), static_cast<std::size_t>(4 * hidden), static_cast<std::size_t>(hidden),
                static_cast<std::size_t>(steps));
    }
    args += std::string(", direction = string(\"") + (bidirectional ? "bidirectional" : "forward") + "\"), output_sequence = true)";
    const std::string base = "t" + std::to_string(names_++);
    const std::vector<int> state = {1, batch, directions * hidden};
    body_ += "        " + tensor(std::vector<int>{steps, batch, directions * hidden}) + " " + base + "_y, " + tensor(state) + " " + base +
             "_h, " + tensor(state) + " " + base + "_c = " + args + ";\n";
    return {{base + "_y", {steps, batch, directions * hidden}}, {base + "_h", state}, {base + "_c", state}};
}

Node ProgramBuilder::reshape(const Node& x, const std::vector<int>& shape, const std::string& name) {
    return op(shape, "reshape(x = " + x.name + ", shape = " + ints(shape) + ")", name);
}

Node ProgramBuilder::binary(const std::string& kind, const Node& x, const Node& y) {
    std::vector<int> shape = x.shape.size() >= y.shape.size() ? x.shape : y.shape;
    const std::vector<int>& other = x.shape.size() >= y.shape.size() ? y.shape : x.shape;
    for (std::size_t i = 0; i < other.size(); ++i) {
        int& d = shape[shape.size() - other.size() + i];
        d = std::max(d, other[i]);
    }
    return op(shape, kind + "(x = " + x.name + ", y = " + y.name + ")");
}

Node ProgramBuilder::unary(const std::string& kind, const Node& x, const std::string& extra) {
    return op(x.shape, kind + "(x = " + x.name + extra + ")");
}

Node ProgramBuilder::channels(const Node& x, int from, int to) {
    return op({x.shape[0], to - from, x.shape[2]},
              "slice_by_index(x = " + x.name + ", begin = " + ints({0, from, 0}) + ", end = " + ints({x.shape[0], to, x.shape[2]}) + ")");
}

Node ProgramBuilder::power(const Node& spectrum) {
    const int bins = spectrum.shape[1] / 2;
    const Node re = channels(spectrum, 0, bins), im = channels(spectrum, bins, 2 * bins);
    return binary("add", binary("mul", re, re), binary("mul", im, im));
}

Node ProgramBuilder::reduce(const std::string& kind, const Node& x, int axis) {
    std::vector<int> shape = x.shape;
    shape[static_cast<std::size_t>(axis)] = 1;
    return op(shape, kind + "(x = " + x.name + ", axes = " + ints({axis}) + ", keep_dims = bool(true))");
}

Node ProgramBuilder::transpose(const Node& x, const std::vector<int>& perm) {
    std::vector<int> shape;
    for (int p : perm) shape.push_back(x.shape[static_cast<std::size_t>(p)]);
    return op(shape, "transpose(x = " + x.name + ", perm = " + ints(perm) + ")");
}

Node ProgramBuilder::maxPool(const Node& x, int window) {
    return op({x.shape[0], x.shape[1], x.shape[2] / window}, "max_pool(x = " + x.name + ", kernel_sizes = " + ints({window}) +
                                                                 ", strides = " + ints({window}) + ", pad_type = string(\"valid\"))");
}

Node ProgramBuilder::instanceNorm(const Node& x) {
    const int c = x.shape[1];
    return op(x.shape, "instance_norm(x = " + x.name + ", gamma = " + constant({c}, std::vector<float>(static_cast<std::size_t>(c), 1.0f)) +
                           ", beta = " + weight({c}, 0.01f) + ", epsilon = fp32(0x1.4f8b58p-17))");
}

Node ProgramBuilder::scalarAdd(const Node& x, const std::string& value) {
    return op(x.shape, "add(x = " + x.name + ", y = fp32(" + value + "))");
}

}  // namespace testsupport
