#include <cmath>
#include <random>

#include "OpHarness.h"

TEST(NormalizationOps, BatchAndInstanceNorm) {
    OpHarness h;
    // x: [2, 2, 3]; channel c of batch item b holds {b·10 + c, b·10 + c + 1, b·10 + c + 3}.
    const TensorValue x = f32({2, 2, 3}, {0, 1, 3, 1, 2, 4, 10, 11, 13, 11, 12, 14});
    const double eps = std::ldexp(1.0, -10);
    auto batchNorm = [&](double v, int c) {
        const double mean[] = {1, -2}, variance[] = {4, 0.25}, gamma[] = {2, -1}, beta[] = {0.5, 3};
        return (v - mean[c]) * gamma[c] / std::sqrt(variance[c] + eps) + beta[c];
    };
    std::vector<double> batchExpected, instanceExpected;
    for (std::size_t i = 0; i < 12; ++i) batchExpected.push_back(batchNorm(x.values[i], static_cast<int>(i / 3 % 2)));
    // Every row is {m - 4/3, m - 1/3, m + 5/3}: variance 14/9 about its mean m.
    for (int row = 0; row < 4; ++row) {
        for (double d : {-4.0 / 3, -1.0 / 3, 5.0 / 3}) {
            const double normal = d / std::sqrt(14.0 / 9 + eps);
            instanceExpected.push_back(row % 2 == 0 ? normal * 3 + 1 : normal * 0.5 - 1);
        }
    }
    const std::string channels = "tensor<fp32, [2]>";
    // clang-format off
    runCases(h, {
        {"batch_norm", "tensor<fp32, [2, 2, 3]> x",
         "tensor<fp32, [2, 2, 3]> y = batch_norm(x = x, mean = " + channels + "([1, -2]), variance = " + channels + "([4, 0.25]), gamma = " +
             channels + "([2, -1]), beta = " + channels + "([0.5, 3]), epsilon = fp32(0x1p-10));",
         {{"x", x}}, f32({2, 2, 3}, batchExpected), 1e-6},
        {"batch_norm of rank 2 without gamma and beta", "tensor<fp32, [2, 2]> x",
         "tensor<fp32, [2, 2]> y = batch_norm(x = x, mean = " + channels + "([1, 2]), variance = " + channels + "([0, 3]), epsilon = fp32(1));",
         {{"x", f32({2, 2}, {3, 4, 5, 6})}}, f32({2, 2}, {2, 1, 4, 2})},
        {"instance_norm", "tensor<fp32, [2, 2, 3]> x",
         "tensor<fp32, [2, 2, 3]> y = instance_norm(x = x, gamma = " + channels + "([3, 0.5]), beta = " + channels +
             "([1, -1]), epsilon = fp32(0x1p-10));",
         {{"x", x}}, f32({2, 2, 3}, instanceExpected), 1e-6},
        {"instance_norm over two spatial dimensions, fp16", "tensor<fp16, [1, 1, 2, 2]> x",
         "tensor<fp16, [1, 1, 2, 2]> y = instance_norm(x = x, epsilon = fp16(0));", {{"x", f16({1, 1, 2, 2}, {1, 3, 1, 3})}},
         f16({1, 1, 2, 2}, {-1, 1, -1, 1})},
    });
    // clang-format on
    EXPECT_NE(h.error("tensor<fp32, [2, 3]> x",
                      "tensor<fp32, [2, 3]> y = batch_norm(x = x, mean = " + channels + "([0, 0]), variance = " + channels + "([1, 1]));")
                  .find("must have shape [3]"),
              std::string::npos);
    EXPECT_NE(h.error("tensor<fp32, [2, 3]> x", "tensor<fp32, [2, 3]> y = instance_norm(x = x);").find("at least 3 dimensions"),
              std::string::npos);
}

TEST(NormalizationOps, InstanceNormOfLongRowsFarFromZero) {
    // Rows whose mean is large against their spread, of lengths around the vector widths.
    OpHarness h;
    for (std::size_t plane : {1u, 15u, 17u, 1000u}) {
        SCOPED_TRACE(plane);
        std::mt19937 rng(static_cast<unsigned>(plane));
        std::normal_distribution<double> noise(0, 0.01);
        const std::size_t rows = 2 * 3;
        std::vector<double> x(rows * plane), expected(x.size());
        const double gamma[] = {1.5, -0.5, 2}, beta[] = {0.25, 1, -3}, eps = std::ldexp(1.0, -20);
        for (std::size_t r = 0; r < rows; ++r) {
            double mean = 0, variance = 0;
            for (std::size_t i = 0; i < plane; ++i) {
                x[r * plane + i] = static_cast<float>(1000.0 * static_cast<double>(r + 1) + noise(rng));
                mean += x[r * plane + i] / static_cast<double>(plane);
            }
            for (std::size_t i = 0; i < plane; ++i)
                variance += (x[r * plane + i] - mean) * (x[r * plane + i] - mean) / static_cast<double>(plane);
            for (std::size_t i = 0; i < plane; ++i)
                expected[r * plane + i] = (x[r * plane + i] - mean) * gamma[r % 3] / std::sqrt(variance + eps) + beta[r % 3];
        }
        const std::string shape = "[2, 3, " + std::to_string(plane) + "]";
        runCases(h, {{"instance_norm",
                      "tensor<fp32, " + shape + "> x",
                      "tensor<fp32, " + shape +
                          "> y = instance_norm(x = x, gamma = tensor<fp32, [3]>([1.5, -0.5, 2]), beta = tensor<fp32, [3]>([0.25, 1, -3]), "
                          "epsilon = fp32(0x1p-20));",
                      {{"x", f32({2, 3, plane}, x)}},
                      f32({2, 3, plane}, expected),
                      1e-5}});
    }
}
