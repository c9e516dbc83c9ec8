#include "OpHarness.h"

TEST(PoolingOps, MaxPool) {
    OpHarness h;
    const TensorValue row = f32({1, 1, 7}, {1, 5, 2, 8, -3, 4, 0});
    const TensorValue grid = f32({1, 1, 3, 3}, {1, 2, 3, 4, 9, 6, 7, 8, -1});
    const std::string in1 = "tensor<fp32, [1, 1, 7]> x";
    runCases(h, {
                    {"windows of 3, stride 3",
                     in1,
                     "tensor<fp32, [1, 1, 2]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([3]), strides = tensor<int32, "
                     "[1]>([3]), pad_type = string(\"valid\"));",
                     {{"x", row}},
                     f32({1, 1, 2}, {5, 8})},
                    {"ceil mode keeps the partial window",
                     in1,
                     "tensor<fp32, [1, 1, 3]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([3]), strides = tensor<int32, "
                     "[1]>([3]), pad_type = string(\"valid\"), ceil_mode = true);",
                     {{"x", row}},
                     f32({1, 1, 3}, {5, 8, 0})},
                    {"same padding never wins",
                     in1,
                     "tensor<fp32, [1, 1, 4]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([3]), strides = tensor<int32, "
                     "[1]>([2]), pad_type = string(\"same\"));",
                     {{"x", f32({1, 1, 7}, {-1, -5, -2, -8, -3, -4, -6})}},
                     f32({1, 1, 4}, {-1, -2, -3, -4})},
                    {"custom padding",
                     in1,
                     "tensor<fp32, [1, 1, 4]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([2]), strides = tensor<int32, "
                     "[1]>([2]), pad_type = string(\"custom\"), pad = tensor<int32, [2]>([1, 0]));",
                     {{"x", row}},
                     f32({1, 1, 4}, {1, 5, 8, 4})},
                    {"two dimensions",
                     "tensor<fp32, [1, 1, 3, 3]> x",
                     "tensor<fp32, [1, 1, 2, 2]> y = max_pool(x = x, kernel_sizes = tensor<int32, [2]>([2, 2]), strides = tensor<int32, "
                     "[2]>([1, 1]), pad_type = string(\"valid\"));",
                     {{"x", grid}},
                     f32({1, 1, 2, 2}, {9, 9, 9, 9})},
                    {"channels pool apart",
                     "tensor<fp32, [1, 2, 2]> x",
                     "tensor<fp32, [1, 2, 1]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([2]), pad_type = string(\"valid\"));",
                     {{"x", f32({1, 2, 2}, {1, 2, 7, 3})}},
                     f32({1, 2, 1}, {2, 7})},
                });
    EXPECT_NE(
        h.error(in1, "tensor<fp32, [1, 1, 1]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([9]), pad_type = string(\"valid\"));",
                {{"x", row}})
            .find("larger"),
        std::string::npos);
    EXPECT_NE(
        h.error(in1, "tensor<fp32, [1, 1, 7]> y = max_pool(x = x, kernel_sizes = tensor<int32, [1]>([0]));", {{"x", row}}).find("positive"),
        std::string::npos);
    EXPECT_NE(h.error(in1, "tensor<fp32, [1, 1, 7]> y = max_pool(x = x, kernel_sizes = tensor<int32, [2]>([1, 1]));", {{"x", row}})
                  .find("dimensions"),
              std::string::npos);
}
