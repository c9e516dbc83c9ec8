#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/ml/TinyBundle.h"

// Program text for tiny and full-size test networks: the pieces every fixture writes (integer
// lists, tensor types, statements) and a typed builder of statements and weights.
namespace testsupport {

// "1, 2, 3".
std::string list(const std::vector<std::int64_t>& values);
template <std::integral T>
requires(!std::same_as<T, std::int64_t>) std::string list(const std::vector<T>& values) {
    return list(std::vector<std::int64_t>(values.begin(), values.end()));
}

// "tensor<fp32, [1, 2]>", or of another element type; a negative dimension is written "?".
std::string tensor(const std::vector<std::int64_t>& shape, const std::string& type = "fp32");
template <std::integral T>
requires(!std::same_as<T, std::int64_t>) std::string tensor(const std::vector<T>& shape, const std::string& type = "fp32") {
    return tensor(std::vector<std::int64_t>(shape.begin(), shape.end()), type);
}

// "tensor<int32, [3]>([1, 2, 3])".
std::string ints(const std::vector<std::int64_t>& values);
template <std::integral T>
requires(!std::same_as<T, std::int64_t>) std::string ints(const std::vector<T>& values) {
    return ints(std::vector<std::int64_t>(values.begin(), values.end()));
}

// "        type name = expression;\n".
std::string statement(const std::string& type, const std::string& name, const std::string& expression);

// `count` uniform values in [-scale, scale] from the seed.
std::vector<float> randomValues(std::size_t count, unsigned seed, float scale);

// A value of the program: its name and shape.
struct Node {
    std::string name;
    std::vector<int> shape;
};

// Writes a program's statements into a body and its weights into a bundle. Every matrix product
// it writes is also reported (m × k by k × n, `times` over) to the optional product hook, which
// the benchmarks use to time the same products directly.
class ProgramBuilder {
public:
    using ProductHook = std::function<void(std::size_t m, std::size_t n, std::size_t k, std::size_t times)>;

    explicit ProgramBuilder(TinyBundle& bundle, ProductHook products = {});

    const std::string& body() const { return body_; }
    void statement(const std::string& text) { body_ += "        " + text + ";\n"; }

    // Named "t<n>" when no name is given.
    Node op(const std::vector<int>& shape, const std::string& expression, std::string name = {}, const std::string& type = "fp32");
    // A const of the values, stored as weights; returns its name.
    std::string constant(const std::vector<int>& shape, const std::vector<float>& values);
    // A constant of random values in [-scale, scale].
    std::string weight(const std::vector<int>& shape, float scale);

    // Over one or two spatial axes, padded by `pad` on every side, with a bias.
    Node conv(const Node& x, int out, const std::vector<int>& kernel, const std::vector<int>& strides, int pad, bool relu,
              int dilation = 1);
    // Over one axis; its products are each input position times the whole kernel.
    Node convTranspose(const Node& x, int out, int kernel, int stride, int pad);
    // A product of two activations, reported as `count` products of m × k by k × n.
    Node matmul(const std::vector<int>& shape, const Node& x, const Node& y, bool transposeY, std::size_t m, std::size_t n, std::size_t k,
                std::size_t count = 1);
    // Over the last axis.
    Node linear(const Node& x, int out, bool bias = true, const std::vector<float>& biasValues = {});

    struct Recurrent {
        Node y, h, c;
    };
    // x is [steps, batch, inputs]; states [1, batch, directions × hidden].
    Recurrent lstm(const Node& x, int hidden, bool bidirectional, const std::string& h0, const std::string& c0);

    Node reshape(const Node& x, const std::vector<int>& shape, const std::string& name = {});
    // With numpy-style broadcasting.
    Node binary(const std::string& kind, const Node& x, const Node& y);
    Node unary(const std::string& kind, const Node& x, const std::string& extra = {});
    // Channels [from, to) of a [batch, channels, length] tensor.
    Node channels(const Node& x, int from, int to);
    // Squared magnitude of a learned Fourier analysis whose real parts are the first half of the channels.
    Node power(const Node& spectrum);
    Node reduce(const std::string& kind, const Node& x, int axis);
    Node transpose(const Node& x, const std::vector<int>& perm);
    Node maxPool(const Node& x, int window);
    Node instanceNorm(const Node& x);
    Node scalarAdd(const Node& x, const std::string& value);

private:
    void product(std::size_t m, std::size_t n, std::size_t k, std::size_t times = 1) const;

    TinyBundle& bundle_;
    ProductHook products_;
    std::string body_;
    int names_ = 0;
    unsigned seed_ = 1;
};

}  // namespace testsupport
