#include <cstring>
#include <random>

#include "OpHarness.h"

// An activation whose input nothing else reads is applied by the input's producer as it writes
// it. The result must be bit for bit what the activation computes separately, which it does when
// the producer's output is also returned (and so cannot be fused).
TEST(ActivationFusion, FusedActivationsGiveTheSameBits) {
    std::mt19937 rng(5);
    std::normal_distribution<double> normal(0, 1);
    auto values = [&](std::size_t n) {
        std::vector<double> v(n);
        for (auto& x : v) x = static_cast<float>(normal(rng));
        return v;
    };
    auto literal = [&](const std::string& type, std::size_t n) {
        std::string text = type + "([";
        for (std::size_t i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(static_cast<float>(normal(rng)));
        return text + "])";
    };
    struct Producer {
        std::string name, parameters, body, shape;
        std::map<std::string, TensorValue> inputs;
    };
    const std::vector<Producer> producers = {
        {"linear with a packed weight",
         "tensor<fp32, [5, 40]> x",
         "tensor<fp32, [5, 33]> p = linear(x = x, weight = " + literal("tensor<fp32, [33, 40]>", 33 * 40) +
             ", bias = " + literal("tensor<fp32, [33]>", 33) + ");",
         "[5, 33]",
         {{"x", f32({5, 40}, values(200))}}},
        {"linear with a weight input",
         "tensor<fp32, [5, 40]> x, tensor<fp32, [33, 40]> w",
         "tensor<fp32, [5, 33]> p = linear(x = x, weight = w);",
         "[5, 33]",
         {{"x", f32({5, 40}, values(200))}, {"w", f32({33, 40}, values(33 * 40))}}},
        {"batched matmul",
         "tensor<fp32, [2, 5, 8]> x, tensor<fp32, [2, 8, 6]> z",
         "tensor<fp32, [2, 5, 6]> p = matmul(x = x, y = z);",
         "[2, 5, 6]",
         {{"x", f32({2, 5, 8}, values(80))}, {"z", f32({2, 8, 6}, values(96))}}},
        {"convolution",
         "tensor<fp32, [1, 3, 9]> x",
         "tensor<fp32, [1, 4, 9]> p = conv(x = x, weight = " + literal("tensor<fp32, [4, 3, 3]>", 36) +
             ", bias = " + literal("tensor<fp32, [4]>", 4) + ", pad_type = string(\"same\"));",
         "[1, 4, 9]",
         {{"x", f32({1, 3, 9}, values(27))}}},
        {"depthwise convolution",
         "tensor<fp32, [1, 3, 9]> x",
         "tensor<fp32, [1, 3, 5]> p = conv(x = x, weight = " + literal("tensor<fp32, [3, 1, 3]>", 9) +
             ", strides = tensor<int32, [1]>([2]), pad_type = string(\"same\"), groups = int32(3));",
         "[1, 3, 5]",
         {{"x", f32({1, 3, 9}, values(27))}}},
        // Over more positions than take the positions-as-rows product.
        {"convolution over 40 positions",
         "tensor<fp32, [1, 3, 40]> x",
         "tensor<fp32, [1, 4, 40]> p = conv(x = x, weight = " + literal("tensor<fp32, [4, 3, 3]>", 36) +
             ", bias = " + literal("tensor<fp32, [4]>", 4) + ", pad_type = string(\"same\"));",
         "[1, 4, 40]",
         {{"x", f32({1, 3, 40}, values(120))}}},
        {"convolution to one channel",
         "tensor<fp32, [1, 3, 40]> x",
         "tensor<fp32, [1, 1, 40]> p = conv(x = x, weight = " + literal("tensor<fp32, [1, 3, 3]>", 9) +
             ", bias = " + literal("tensor<fp32, [1]>", 1) + ", pad_type = string(\"same\"));",
         "[1, 1, 40]",
         {{"x", f32({1, 3, 40}, values(120))}}},
        {"transposed convolution over 30 positions",
         "tensor<fp32, [1, 3, 30]> x",
         "tensor<fp32, [1, 2, 61]> p = conv_transpose(x = x, weight = " + literal("tensor<fp32, [3, 2, 3]>", 18) +
             ", strides = tensor<int32, [1]>([2]));",
         "[1, 2, 61]",
         {{"x", f32({1, 3, 30}, values(90))}}},
        {"transposed convolution",
         "tensor<fp32, [1, 3, 4]> x",
         "tensor<fp32, [1, 2, 9]> p = conv_transpose(x = x, weight = " + literal("tensor<fp32, [3, 2, 3]>", 18) +
             ", strides = tensor<int32, [1]>([2]));",
         "[1, 2, 9]",
         {{"x", f32({1, 3, 4}, values(12))}}},
    };
    const std::string activations[] = {"relu(x = p)", "silu(x = p)", "sigmoid(x = p)", "tanh(x = p)",
                                       "gelu(x = p, mode = string(\"TANH_APPROXIMATION\"))"};
    OpHarness h;
    for (const auto& p : producers) {
        for (const auto& activation : activations) {
            SCOPED_TRACE(p.name + " then " + activation);
            const std::string body = p.body + "\ntensor<fp32, " + p.shape + "> y = " + activation + ";";
            try {
                auto model = h.load(p.parameters, body, "y");
                auto both = h.load(p.parameters, body, "y, p");
                std::map<std::string, platform::ml::MultiArray> arrays;
                for (const auto& [name, t] : p.inputs) arrays.emplace(name, testsupport::makeArray(t.shape, t.values, t.type));
                const auto fused = model->predict(testsupport::features(arrays)).multiArray("y");
                const auto separate = both->predict(testsupport::features(arrays)).multiArray("y");
                ASSERT_EQ(fused.count(), separate.count());
                EXPECT_EQ(std::memcmp(fused.dataPointer(), separate.dataPointer(), fused.count() * sizeof(float)), 0);
            } catch (const platform::ml::ModelError& e) {
                ADD_FAILURE() << e.description();
            }
        }
    }
}
