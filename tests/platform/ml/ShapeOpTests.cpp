#include "OpHarness.h"

namespace {
std::vector<double> iota(int n, double start = 0) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = start + i;
    return v;
}
const std::string x23 = "tensor<fp32, [2, 3]> x";
}  // namespace

TEST(ShapeOps, ReshapeTransposeExpandSqueeze) {
    OpHarness h;
    const std::map<std::string, TensorValue> in = {{"x", f32({2, 3}, iota(6))}};
    runCases(h, {
        {"reshape with -1 and 0", x23, "tensor<fp32, [2, 3, 1]> y = reshape(x = x, shape = tensor<int32, [3]>([0, -1, 1]));", in,
         f32({2, 3, 1}, iota(6))},
        {"transpose", "tensor<fp32, [2, 3, 2]> x",
         "tensor<fp32, [3, 2, 2]> y = transpose(x = x, perm = tensor<int32, [3]>([1, 0, 2]));", {{"x", f32({2, 3, 2}, iota(12))}},
         f32({3, 2, 2}, {0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11})},
        {"expand_dims counts axes in the output", x23, "tensor<fp32, [1, 2, 3, 1]> y = expand_dims(x = x, axes = tensor<int32, [2]>([0, -1]));",
         in, f32({1, 2, 3, 1}, iota(6))},
        {"squeeze named axes", "tensor<fp32, [1, 3, 1]> x", "tensor<fp32, [3, 1]> y = squeeze(x = x, axes = tensor<int32, [1]>([0]));",
         {{"x", f32({1, 3, 1}, iota(3))}}, f32({3, 1}, iota(3))},
        {"squeeze every unit axis", "tensor<fp32, [1, 3, 1]> x", "tensor<fp32, [3]> y = squeeze(x = x);", {{"x", f32({1, 3, 1}, iota(3))}},
         f32({3}, iota(3))},
        {"reshape an input then feed an op (alias of an input)", x23,
         "tensor<fp32, [6]> flat = reshape(x = x, shape = tensor<int32, [1]>([6]));\ntensor<fp32, [6]> y = add(x = flat, y = flat);", in,
         f32({6}, {0, 2, 4, 6, 8, 10})},
    });
    for (const auto& [body, fragment] : std::vector<std::pair<std::string, std::string>>{
             {"tensor<fp32, [4]> y = reshape(x = x, shape = tensor<int32, [1]>([4]));", "cannot reshape"},
             {"tensor<fp32, [6]> y = reshape(x = x, shape = tensor<int32, [2]>([-1, -1]));", "more than one -1"},
             {"tensor<fp32, [3, 2]> y = transpose(x = x, perm = tensor<int32, [2]>([0, 0]));", "permutation"},
             {"tensor<fp32, [2, 3]> y = squeeze(x = x, axes = tensor<int32, [1]>([0]));", "cannot squeeze"},
             {"tensor<fp32, [2, 3]> y = expand_dims(x = x, axes = tensor<int32, [1]>([5]));", "out of range"},
         }) {
        const std::string text = h.error(x23, body, in);
        EXPECT_NE(text.find(fragment), std::string::npos) << text;
    }
}

TEST(ShapeOps, SlicesFollowPythonRules) {
    OpHarness h;
    const std::string p = "tensor<fp32, [3, 4]> x";
    const std::map<std::string, TensorValue> in = {{"x", f32({3, 4}, iota(12))}};
    auto slice = [](const std::string& type, const std::string& args) { return type + " y = slice_by_index(x = x, " + args + ");"; };
    runCases(h, {
        {"plain", p, slice("tensor<fp32, [2, 2]>", "begin = tensor<int32, [2]>([1, 1]), end = tensor<int32, [2]>([3, 3])"), in,
         f32({2, 2}, {5, 6, 9, 10})},
        {"negative indices and clamped ends", p,
         slice("tensor<fp32, [1, 4]>", "begin = tensor<int32, [2]>([-1, -100]), end = tensor<int32, [2]>([100, 100])"), in,
         f32({1, 4}, {8, 9, 10, 11})},
        {"negative stride walks backwards", p,
         slice("tensor<fp32, [3, 2]>",
               "begin = tensor<int32, [2]>([0, -1]), end = tensor<int32, [2]>([3, 0]), stride = tensor<int32, [2]>([1, -2])"),
         in, f32({3, 2}, {3, 1, 7, 5, 11, 9})},
        {"negative stride with masks runs to the start", p,
         slice("tensor<fp32, [1, 4]>",
               "begin = tensor<int32, [2]>([2, 0]), end = tensor<int32, [2]>([0, 0]), stride = tensor<int32, [2]>([1, -1]), "
               "begin_mask = tensor<bool, [2]>([false, true]), end_mask = tensor<bool, [2]>([true, true])"),
         in, f32({1, 4}, {11, 10, 9, 8})},
        {"step 3 over 4", p,
         slice("tensor<fp32, [3, 2]>", "begin = tensor<int32, [2]>([0, 0]), end = tensor<int32, [2]>([3, 4]), stride = tensor<int32, [2]>([1, 3])"),
         in, f32({3, 2}, {0, 3, 4, 7, 8, 11})},
        {"squeeze mask drops a dimension", p,
         slice("tensor<fp32, [4]>",
               "begin = tensor<int32, [2]>([-2, 0]), end = tensor<int32, [2]>([0, 4]), squeeze_mask = tensor<bool, [2]>([true, false])"),
         in, f32({4}, {4, 5, 6, 7})},
        {"empty slice", p, slice("tensor<fp32, [0, 4]>", "begin = tensor<int32, [2]>([2, 0]), end = tensor<int32, [2]>([1, 4])"), in,
         f32({0, 4}, {})},
        {"slice_by_size to the end", p,
         "tensor<fp32, [2, 3]> y = slice_by_size(x = x, begin = tensor<int32, [2]>([1, 1]), size = tensor<int32, [2]>([-1, 3]));", in,
         f32({2, 3}, {5, 6, 7, 9, 10, 11})},
    });
    EXPECT_NE(h.error(p, "tensor<fp32, [2, 2]> y = slice_by_size(x = x, begin = tensor<int32, [2]>([2, 0]), size = tensor<int32, [2]>([2, 2]));",
                      in)
                  .find("leaves a dimension"),
              std::string::npos);
    EXPECT_NE(h.error(p, slice("tensor<fp32, [4]>", "begin = tensor<int32, [2]>([5, 0]), end = tensor<int32, [2]>([4, 4]), "
                                                    "squeeze_mask = tensor<bool, [2]>([true, false])"),
                      in)
                  .find("out of range"),
              std::string::npos);
}

TEST(ShapeOps, PadConcatSplitTile) {
    OpHarness h;
    const std::map<std::string, TensorValue> in = {{"x", f32({2, 3}, iota(6))}};
    runCases(h, {
        {"pad constant on the last axis", x23,
         "tensor<fp32, [2, 6]> y = pad(x = x, pad = tensor<int32, [2]>([1, 2]), mode = string(\"constant\"), constant_val = fp32(-1));", in,
         f32({2, 6}, {-1, 0, 1, 2, -1, -1, -1, 3, 4, 5, -1, -1})},
        {"pad reflect on both axes", x23, "tensor<fp32, [4, 5]> y = pad(x = x, pad = tensor<int32, [4]>([1, 1, 2, 0]), mode = string(\"reflect\"));",
         in, f32({4, 5}, {5, 4, 3, 4, 5, 2, 1, 0, 1, 2, 5, 4, 3, 4, 5, 2, 1, 0, 1, 2})},
        {"pad replicate", x23, "tensor<fp32, [2, 6]> y = pad(x = x, pad = tensor<int32, [2]>([2, 1]), mode = string(\"replicate\"));", in,
         f32({2, 6}, {0, 0, 0, 1, 2, 2, 3, 3, 3, 4, 5, 5})},
        {"concat along the last axis", x23, "tensor<fp32, [2, 5]> y = concat(values = (x, tensor<fp32, [2, 2]>([9, 9, 8, 8])), axis = int32(-1));",
         in, f32({2, 5}, {0, 1, 2, 9, 9, 3, 4, 5, 8, 8})},
        {"concat interleaved", x23, "tensor<fp32, [2, 6]> y = concat(values = (x, x), axis = int32(1), interleave = true);", in,
         f32({2, 6}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5})},
        {"split sizes", x23,
         "tensor<fp32, [2, 1]> a, tensor<fp32, [2, 2]> b = split(x = x, split_sizes = tensor<int32, [2]>([1, 2]), axis = int32(1));\n"
         "tensor<fp32, [2, 3]> y = concat(values = (b, a), axis = int32(1));",
         in, f32({2, 3}, {1, 2, 0, 4, 5, 3})},
        {"split evenly", x23,
         "tensor<fp32, [1, 3]> a, tensor<fp32, [1, 3]> b = split(x = x, num_splits = int32(2), axis = int32(0));\n"
         "tensor<fp32, [1, 3]> y = sub(x = b, y = a);",
         in, f32({1, 3}, {3, 3, 3})},
        {"tile", x23, "tensor<fp32, [4, 6]> y = tile(x = x, reps = tensor<int32, [2]>([2, 2]));", in,
         f32({4, 6}, {0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5, 0, 1, 2, 0, 1, 2, 3, 4, 5, 3, 4, 5})},
    });
    EXPECT_NE(h.error(x23, "tensor<fp32, [2, 9]> y = pad(x = x, pad = tensor<int32, [2]>([3, 3]), mode = string(\"reflect\"));", in)
                  .find("reflect padding"),
              std::string::npos);
    EXPECT_NE(h.error(x23, "tensor<fp32, [2, 3]> a, tensor<fp32, [2, 3]> b = split(x = x, num_splits = int32(2), axis = int32(1));\n"
                           "tensor<fp32, [2, 3]> y = add(x = a, y = b);",
                      in)
                  .find("equal parts"),
              std::string::npos);
    EXPECT_NE(h.error(x23, "tensor<fp32, [4, 3]> y = concat(values = (x, tensor<fp32, [2, 2]>([1, 2, 3, 4])), axis = int32(0));", in)
                  .find("cannot concatenate"),
              std::string::npos);
}

TEST(ShapeOps, FillAndRangeIncludingSizesKnownOnlyWhileRunning) {
    OpHarness h;
    runCases(h, {
        {"fill", "tensor<fp32, [1]> x", "tensor<int32, [2, 2]> y = fill(shape = tensor<int32, [2]>([2, 2]), value = int32(7));",
         {{"x", f32({1}, {0})}}, i32({2, 2}, {7, 7, 7, 7})},
        {"range_1d int32 down", "tensor<fp32, [1]> x", "tensor<int32, [3]> y = range_1d(end = int32(-5), start = int32(1), step = int32(-2));",
         {{"x", f32({1}, {0})}}, i32({3}, {1, -1, -3})},
        {"range_1d fp32", "tensor<fp32, [1]> x", "tensor<fp32, [4]> y = range_1d(end = fp32(1), start = fp32(0), step = fp32(0.25));",
         {{"x", f32({1}, {0})}}, f32({4}, {0, 0.25, 0.5, 0.75})},
        {"range from an input", "tensor<int32, []> n", "tensor<int32, [?]> y = range_1d(end = n, start = int32(0), step = int32(1));",
         {{"n", i32({}, {4})}}, i32({4}, {0, 1, 2, 3})},
        {"slice bounds from an input", "tensor<fp32, [6]> x, tensor<int32, [1]> start",
         "tensor<int32, [1]> stop = add(x = start, y = int32(2));\n"
         "tensor<fp32, [?]> y = slice_by_index(x = x, begin = start, end = stop);",
         {{"x", f32({6}, iota(6, 10))}, {"start", i32({1}, {3})}}, f32({2}, {13, 14})},
    });
    EXPECT_NE(h.error("tensor<fp32, [1]> x", "tensor<int32, [0]> y = range_1d(end = int32(5), start = int32(1), step = int32(0));",
                      {{"x", f32({1}, {0})}})
                  .find("step"),
              std::string::npos);
    // A hostile size fails cleanly instead of allocating.
    EXPECT_NE(h.error("tensor<int32, [2]> n", "tensor<fp32, [?, ?]> y = fill(shape = n, value = fp32(1));",
                      {{"n", i32({2}, {2000000000, 2000000000})}})
                  .find("too large"),
              std::string::npos);
}
