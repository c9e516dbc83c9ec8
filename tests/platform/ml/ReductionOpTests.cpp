#include <cmath>
#include <limits>

#include "OpHarness.h"

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const std::string x234 = "tensor<fp32, [2, 3, 4]> x";
std::vector<double> iota24() {
    std::vector<double> v(24);
    for (int i = 0; i < 24; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}
}  // namespace

TEST(ReductionOps, SumMeanMaxMinArgmax) {
    OpHarness h;
    const std::map<std::string, TensorValue> in = {{"x", f32({2, 3, 4}, iota24())}};
    runCases(h, {
        {"sum of the last axis keeping it", x234,
         "tensor<fp32, [2, 3, 1]> y = reduce_sum(x = x, axes = tensor<int32, [1]>([-1]), keep_dims = true);", in,
         f32({2, 3, 1}, {6, 22, 38, 54, 70, 86})},
        {"sum of everything", x234, "tensor<fp32, []> y = reduce_sum(x = x);", in, f32({}, {276})},
        {"mean of the outer and inner axes", x234, "tensor<fp32, [3]> y = reduce_mean(x = x, axes = tensor<int32, [2]>([0, 2]));", in,
         f32({3}, {7.5, 11.5, 15.5})},
        {"max of the middle axis", x234, "tensor<fp32, [2, 4]> y = reduce_max(x = x, axes = tensor<int32, [1]>([1]));", in,
         f32({2, 4}, {8, 9, 10, 11, 20, 21, 22, 23})},
        {"min propagates NaN", "tensor<fp32, [2, 2]> x", "tensor<fp32, [2]> y = reduce_min(x = x, axes = tensor<int32, [1]>([1]));",
         {{"x", f32({2, 2}, {3, NaN, -1, 4})}}, f32({2}, {NaN, -1})},
        {"int32 sum wraps", "tensor<int32, [2]> x", "tensor<int32, []> y = reduce_sum(x = x, axes = tensor<int32, [1]>([0]));",
         {{"x", i32({2}, {2147483647, 1})}}, i32({}, {-2147483648})},
        {"argmax takes the first maximum and NaN wins", "tensor<fp32, [3, 3]> x", "tensor<int32, [3]> y = reduce_argmax(x = x, axis = int32(1));",
         {{"x", f32({3, 3}, {1, 5, 5, 2, NaN, 9, -1, -2, -3})}}, i32({3}, {1, 1, 0})},
        {"argmax of axis 0 keeping it", "tensor<fp32, [2, 2]> x",
         "tensor<int32, [1, 2]> y = reduce_argmax(x = x, axis = int32(0), keep_dims = true);", {{"x", f32({2, 2}, {1, 4, 3, 2})}},
         i32({1, 2}, {1, 0})},
        {"fp16 mean rounds", "tensor<fp16, [3]> x", "tensor<fp16, []> y = reduce_mean(x = x, axes = tensor<int32, [1]>([0]));",
         {{"x", f16({3}, {1, 1, 2})}}, f16({}, {1.3330078125})},
    });
    EXPECT_NE(h.error("tensor<fp32, [0]> x", "tensor<fp32, []> y = reduce_max(x = x);", {{"x", f32({0}, {})}}).find("no elements"),
              std::string::npos);
}

TEST(ReductionOps, SoftmaxAndLayerNorm) {
    OpHarness h;
    const double e1 = std::exp(-1.0), e2 = std::exp(-2.0);
    runCases(h, {
        {"softmax of the last axis, shifted for large inputs", "tensor<fp32, [2, 3]> x", "tensor<fp32, [2, 3]> y = softmax(x = x, axis = int32(-1));",
         {{"x", f32({2, 3}, {0, 1, 2, 1000, 1001, 1002})}},
         f32({2, 3}, {e2 / (1 + e1 + e2), e1 / (1 + e1 + e2), 1 / (1 + e1 + e2), e2 / (1 + e1 + e2), e1 / (1 + e1 + e2), 1 / (1 + e1 + e2)}), 1e-6},
        {"softmax of the first axis", "tensor<fp32, [2, 2]> x", "tensor<fp32, [2, 2]> y = softmax(x = x, axis = int32(0));",
         {{"x", f32({2, 2}, {0, 5, 0, 5})}}, f32({2, 2}, {0.5, 0.5, 0.5, 0.5}), 1e-7},
        {"layer_norm of the last axis with gamma and beta", "tensor<fp32, [2, 2]> x",
         "tensor<fp32, [2, 2]> y = layer_norm(x = x, axes = tensor<int32, [1]>([-1]), gamma = tensor<fp32, [2]>([1, 2]), "
         "beta = tensor<fp32, [2]>([0, 1]), epsilon = fp32(0));",
         {{"x", f32({2, 2}, {1, 3, 10, 12})}}, f32({2, 2}, {-1, 3, -1, 3}), 1e-6},
        {"layer_norm over a leading axis", "tensor<fp32, [2, 2]> x",
         "tensor<fp32, [2, 2]> y = layer_norm(x = x, axes = tensor<int32, [1]>([0]), epsilon = fp32(0));",
         {{"x", f32({2, 2}, {1, 5, 3, 7})}}, f32({2, 2}, {-1, -1, 1, 1}), 1e-6},
        {"layer_norm epsilon", "tensor<fp32, [2]> x", "tensor<fp32, [2]> y = layer_norm(x = x, axes = tensor<int32, [1]>([0]), epsilon = fp32(3));",
         {{"x", f32({2}, {-1, 1})}}, f32({2}, {-0.5, 0.5}), 1e-6},
    });
    // A row far from 0 with a small spread: its mean rounded to float alone would be off by a
    // good part of the spread.
    std::vector<double> far, normalized;
    for (double d : {0.0123, -0.0051, 0.0207, -0.0190, 0.0072}) far.push_back(static_cast<float>(1000.0 + d));
    double mean = 0, variance = 0;
    for (double v : far) mean += v / 5;
    for (double v : far) variance += (v - mean) * (v - mean) / 5;
    for (double v : far) normalized.push_back((v - mean) / std::sqrt(variance));
    runCases(h, {{"layer_norm of a row far from 0", "tensor<fp32, [5]> x",
                  "tensor<fp32, [5]> y = layer_norm(x = x, axes = tensor<int32, [1]>([0]), epsilon = fp32(0));", {{"x", f32({5}, far)}},
                  f32({5}, normalized), 1e-4}});
    EXPECT_NE(h.error("tensor<fp32, [2, 2]> x",
                      "tensor<fp32, [2, 2]> y = layer_norm(x = x, axes = tensor<int32, [1]>([-1]), gamma = tensor<fp32, [3]>([1, 2, 3]));",
                      {{"x", f32({2, 2}, {1, 2, 3, 4})}})
                  .find("gamma and beta must have shape [2]"),
              std::string::npos);
}
