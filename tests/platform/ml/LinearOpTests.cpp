#include "OpHarness.h"

TEST(LinearOps, MatmulShapesBatchesAndTransposes) {
    OpHarness h;
    const TensorValue a23 = f32({2, 3}, {1, 2, 3, 4, 5, 6});
    const TensorValue b32 = f32({3, 2}, {1, 0, 0, 1, 1, 1});
    runCases(h, {
                    {"2-D",
                     "tensor<fp32, [2, 3]> a, tensor<fp32, [3, 2]> b",
                     "tensor<fp32, [2, 2]> y = matmul(x = a, y = b);",
                     {{"a", a23}, {"b", b32}},
                     f32({2, 2}, {4, 5, 10, 11})},
                    {"transposes",
                     "tensor<fp32, [2, 3]> a, tensor<fp32, [3, 2]> b",
                     "tensor<fp32, [3, 3]> y = matmul(x = a, y = b, transpose_x = true, transpose_y = true);",
                     {{"a", a23}, {"b", b32}},
                     f32({3, 3}, {1, 4, 5, 2, 5, 7, 3, 6, 9})},
                    {"batched x against one matrix",
                     "tensor<fp32, [2, 1, 3]> a, tensor<fp32, [3, 2]> b",
                     "tensor<fp32, [2, 1, 2]> y = matmul(x = a, y = b);",
                     {{"a", f32({2, 1, 3}, {1, 2, 3, 4, 5, 6})}, {"b", b32}},
                     f32({2, 1, 2}, {4, 5, 10, 11})},
                    {"batch dimensions broadcast",
                     "tensor<fp32, [2, 1, 1, 2]> a, tensor<fp32, [3, 2, 1]> b",
                     "tensor<fp32, [2, 3, 1, 1]> y = matmul(x = a, y = b);",
                     {{"a", f32({2, 1, 1, 2}, {1, 2, 3, 4})}, {"b", f32({3, 2, 1}, {1, 0, 0, 1, 1, 1})}},
                     f32({2, 3, 1, 1}, {1, 2, 3, 3, 4, 7})},
                    {"vector times matrix",
                     "tensor<fp32, [3]> a, tensor<fp32, [3, 2]> b",
                     "tensor<fp32, [2]> y = matmul(x = a, y = b);",
                     {{"a", f32({3}, {1, 2, 3})}, {"b", b32}},
                     f32({2}, {4, 5})},
                    {"matrix times vector",
                     "tensor<fp32, [2, 3]> a, tensor<fp32, [3]> b",
                     "tensor<fp32, [2]> y = matmul(x = a, y = b);",
                     {{"a", a23}, {"b", f32({3}, {1, 1, 1})}},
                     f32({2}, {6, 15})},
                    {"empty inner dimension gives zeros",
                     "tensor<fp32, [2, 0]> a, tensor<fp32, [0, 2]> b",
                     "tensor<fp32, [2, 2]> y = matmul(x = a, y = b);",
                     {{"a", f32({2, 0}, {})}, {"b", f32({0, 2}, {})}},
                     f32({2, 2}, {0, 0, 0, 0})},
                    {"fp16 results round to half",
                     "tensor<fp16, [1, 2]> a, tensor<fp16, [2, 1]> b",
                     "tensor<fp16, [1, 1]> y = matmul(x = a, y = b);",
                     {{"a", f16({1, 2}, {2048, 1})}, {"b", f16({2, 1}, {1, 1})}},
                     f16({1, 1}, {2048})},
                    {"linear with bias over a batch",
                     "tensor<fp32, [2, 1, 3]> a",
                     "tensor<fp32, [2, 1, 2]> y = linear(x = a, weight = tensor<fp32, [2, 3]>([1, 0, 0, 1, 1, 1]), bias = tensor<fp32, "
                     "[2]>([0.5, -1]));",
                     {{"a", f32({2, 1, 3}, {1, 2, 3, 4, 5, 6})}},
                     f32({2, 1, 2}, {1.5, 5, 4.5, 14})},
                    {"a weight read by linear and by another operation",
                     "tensor<fp32, [1, 3]> a",
                     "tensor<fp32, [2, 3]> w = const()[val = tensor<fp32, [2, 3]>([1, 0, 0, 1, 1, 1])];\n"
                     "tensor<fp32, [1, 2]> l = linear(x = a, weight = w);\ntensor<fp32, [2, 3]> m = mul(x = w, y = fp32(2));\n"
                     "tensor<fp32, [1, 3]> r = matmul(x = l, y = m);\ntensor<fp32, [1, 3]> y = add(x = r, y = a);",
                     {{"a", f32({1, 3}, {1, 2, 3})}},
                     f32({1, 3}, {15, 14, 15})},
                    {"linear without bias on a vector",
                     "tensor<fp32, [3]> a",
                     "tensor<fp32, [1]> y = linear(weight = tensor<fp32, [1, 3]>([1, 1, 1]), x = a);",
                     {{"a", f32({3}, {1, 2, 3})}},
                     f32({1}, {6})},
                });
    EXPECT_NE(h.error("tensor<fp32, [2, 3]> a, tensor<fp32, [2, 3]> b", "tensor<fp32, [2, 3]> y = matmul(x = a, y = b);").find("cannot multiply"),
              std::string::npos);
    EXPECT_NE(h.error("tensor<int32, [2, 2]> a", "tensor<int32, [2, 2]> y = matmul(x = a, y = a);").find("fp16, fp32 or fp64"), std::string::npos);
    EXPECT_NE(h.error("tensor<fp32, [2, 3]> a", "tensor<fp32, [2, 2]> y = linear(x = a, weight = tensor<fp32, [2, 2]>([1, 2, 3, 4]));")
                  .find("weight must have shape"),
              std::string::npos);
}

TEST(LinearOps, AWeightMappedFromTheFileServesEveryReader) {
    // The weight is packed for linear and its pages handed back; mul then reads it from the file.
    OpHarness h;
    testsupport::TinyBundle b("MappedWeight");
    b.weights("w", {1, 0, 0, 1, 1, 1});
    b.main("tensor<fp32, [1, 3]> a",
           "tensor<fp32, [2, 3]> w = const()[val = tensor<fp32, [2, 3]>(${w})];\n"
           "tensor<fp32, [1, 2]> l = linear(x = a, weight = w);\ntensor<fp32, [2, 3]> m = mul(x = w, y = fp32(2));\n"
           "tensor<fp32, [1, 3]> y = matmul(x = l, y = m);",
           "y");
    const auto out = b.load(h.folder())->predict(testsupport::features({{"a", testsupport::makeArray({1, 3}, {1, 2, 3})}}));
    expectTensor(out.multiArray("y"), f32({1, 3}, {14, 12, 12}));
}
