#include <cmath>
#include <limits>

#include "OpHarness.h"

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(IndexOps, GatherGatherAlongAxisOneHot) {
    OpHarness h;
    const std::string p = "tensor<fp32, [3, 2]> x, tensor<int32, [2]> i";
    const TensorValue x = f32({3, 2}, {0, 1, 10, 11, 20, 21});
    runCases(h, {
        {"gather rows with a negative index", p, "tensor<fp32, [2, 2]> y = gather(x = x, indices = i, axis = int32(0));",
         {{"x", x}, {"i", i32({2}, {-1, 0})}}, f32({2, 2}, {20, 21, 0, 1})},
        {"gather columns with 2-D indices", "tensor<fp32, [3, 2]> x, tensor<int32, [2, 2]> i",
         "tensor<fp32, [3, 2, 2]> y = gather(x = x, indices = i, axis = int32(1));", {{"x", x}, {"i", i32({2, 2}, {1, 0, 1, 1})}},
         f32({3, 2, 2}, {1, 0, 1, 1, 11, 10, 11, 11, 21, 20, 21, 21})},
        {"gather with a batch dimension", "tensor<fp32, [3, 2]> x, tensor<int32, [3, 1]> i",
         "tensor<fp32, [3, 1]> y = gather(x = x, indices = i, axis = int32(1), batch_dims = int32(1));",
         {{"x", x}, {"i", i32({3, 1}, {1, 0, 1})}}, f32({3, 1}, {1, 10, 21})},
        {"gather_along_axis", "tensor<fp32, [3, 2]> x, tensor<int32, [1, 2]> i",
         "tensor<fp32, [1, 2]> y = gather_along_axis(x = x, indices = i, axis = int32(0));", {{"x", x}, {"i", i32({1, 2}, {2, -2})}},
         f32({1, 2}, {20, 11})},
        {"one_hot on the last axis, out-of-range index all off", "tensor<int32, [3]> i",
         "tensor<fp32, [3, 3]> y = one_hot(indices = i, one_hot_vector_size = int32(3), on_value = fp32(5), off_value = fp32(-1));",
         {{"i", i32({3}, {2, 0, 7})}}, f32({3, 3}, {-1, -1, 5, 5, -1, -1, -1, -1, -1})},
        {"one_hot on the first axis", "tensor<int32, [2]> i", "tensor<int32, [3, 2]> y = one_hot(indices = i, one_hot_vector_size = int32(3), axis = int32(0));",
         {{"i", i32({2}, {1, -1})}}, i32({3, 2}, {0, 0, 1, 0, 0, 0})},
    });
    const std::string text = h.error(p, "tensor<fp32, [2, 2]> y = gather(x = x, indices = i, axis = int32(0));", {{"x", x}, {"i", i32({2}, {3, 0})}});
    EXPECT_NE(text.find("Prediction failed: gather"), std::string::npos) << text;
    EXPECT_NE(text.find("index 3 is out of range for size 3"), std::string::npos) << text;
    EXPECT_NE(h.error(p, "tensor<fp32, [2, 2]> y = gather_along_axis(x = x, indices = i, axis = int32(0));", {{"x", x}, {"i", i32({2}, {0, 0})}})
                  .find("do not fit"),
              std::string::npos);
}

TEST(IndexOps, TopkSortsTiesByIndexAndNaNFirst) {
    OpHarness h;
    const std::string p = "tensor<fp32, [2, 4]> x";
    const std::map<std::string, TensorValue> in = {{"x", f32({2, 4}, {3, 1, 3, NaN, 0, -1, 2, 2})}};
    auto top = [&](const std::string& args, const TensorValue& values, const TensorValue& indices) {
        auto out = h.run(p,
                         "tensor<fp32, [2, 2]> v, tensor<int32, [2, 2]> i = topk(x = x, k = int32(2)" + args + ");\n"
                         "tensor<fp32, [2, 2]> y = identity(x = v);",
                         in, "y, i");
        expectTensor(out.multiArray("y"), values, 0, "values" + args);
        expectTensor(out.multiArray("i"), indices, 0, "indices" + args);
    };
    top("", f32({2, 2}, {NaN, 3, 2, 2}), i32({2, 2}, {3, 0, 2, 3}));
    top(", ascending = true", f32({2, 2}, {1, 3, -1, 0}), i32({2, 2}, {1, 0, 1, 0}));
    // Along the first axis.
    auto out = h.run("tensor<fp32, [3, 2]> x",
                     "tensor<fp32, [1, 2]> y, tensor<int32, [1, 2]> i = topk(x = x, k = int32(1), axis = int32(0));",
                     {{"x", f32({3, 2}, {1, 9, 5, 2, 4, 9})}}, "y, i");
    expectTensor(out.multiArray("y"), f32({1, 2}, {5, 9}));
    expectTensor(out.multiArray("i"), i32({1, 2}, {1, 0}));
    EXPECT_NE(h.error(p, "tensor<fp32, [2, 5]> y, tensor<int32, [2, 5]> i = topk(x = x, k = int32(5));", in, "y, i").find("k must lie"),
              std::string::npos);
}
