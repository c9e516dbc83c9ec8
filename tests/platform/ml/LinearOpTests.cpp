#include <cstring>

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

// Every batch shape pairing against a plain loop over the broadcast batch: y repeating over the
// dimensions next to x's matrix (heads sharing a key/value head), over leading ones, over all of
// them, and the cases that must not merge rows (x transposed, y not repeating).
TEST(LinearOps, MatmulBroadcastBatchesMatchAPlainLoop) {
    struct Case {
        std::vector<std::size_t> x, y;
        bool tx, ty;
    };
    const Case cases[] = {
        {{2, 3, 2, 5}, {2, 1, 5, 4}, false, false},      {{2, 3, 2, 5}, {2, 1, 4, 5}, false, true},
        {{3, 2, 1, 5}, {1, 1, 5, 7}, false, false},      {{1, 3, 2, 5}, {2, 1, 5, 4}, false, false},
        {{2, 3, 1, 5}, {3, 4, 5}, false, true},          {{2, 3, 5, 2}, {2, 1, 5, 4}, true, false},
        {{2, 1, 3, 2, 5}, {2, 4, 1, 4, 5}, false, true},
    };
    OpHarness h;
    auto text = [](const std::vector<std::size_t>& s) {
        std::string t;
        for (std::size_t d : s) t += (t.empty() ? "" : ", ") + std::to_string(d);
        return "[" + t + "]";
    };
    for (const Case& c : cases) {
        const std::size_t xr = c.x.size(), yr = c.y.size(), rank = std::max(xr, yr) - 2;
        const std::size_t m = c.tx ? c.x[xr - 1] : c.x[xr - 2], k = c.tx ? c.x[xr - 2] : c.x[xr - 1], n = c.ty ? c.y[yr - 2] : c.y[yr - 1];
        std::vector<std::size_t> batch(rank), out;
        for (std::size_t d = 0; d < rank; ++d) {
            const std::size_t xd = d + xr - 2 >= rank ? c.x[d + xr - 2 - rank] : 1, yd = d + yr - 2 >= rank ? c.y[d + yr - 2 - rank] : 1;
            batch[d] = std::max(xd, yd);
        }
        out = batch;
        out.push_back(m);
        out.push_back(n);
        auto fill = [](const std::vector<std::size_t>& s, int seed) {
            std::size_t count = 1;
            for (std::size_t d : s) count *= d;
            std::vector<double> v(count);
            for (std::size_t i = 0; i < count; ++i) v[i] = static_cast<double>((i * 7 + static_cast<std::size_t>(seed)) % 11) - 5;
            return v;
        };
        const auto xv = fill(c.x, 1), yv = fill(c.y, 3);
        // Offsets of one batch index's matrix in an operand that broadcasts to `batch`.
        auto matrixOffset = [&](const std::vector<std::size_t>& s, std::size_t index) {
            std::size_t offset = 0, stride = s[s.size() - 1] * s[s.size() - 2];
            for (std::size_t d = rank; d-- > 0;) {
                const std::size_t i = index % batch[d];
                index /= batch[d];
                if (d + s.size() - 2 >= rank) {
                    const std::size_t size = s[d + s.size() - 2 - rank];
                    offset += (size == 1 ? 0 : i) * stride;
                    stride *= size;
                }
            }
            return offset;
        };
        std::vector<double> expected;
        std::size_t batches = 1;
        for (std::size_t d : batch) batches *= d;
        for (std::size_t b = 0; b < batches; ++b) {
            const std::size_t xo = matrixOffset(c.x, b), yo = matrixOffset(c.y, b);
            for (std::size_t i = 0; i < m; ++i) {
                for (std::size_t j = 0; j < n; ++j) {
                    double sum = 0;
                    for (std::size_t p = 0; p < k; ++p)
                        sum += xv[xo + (c.tx ? p * m + i : i * k + p)] * yv[yo + (c.ty ? j * k + p : p * n + j)];
                    expected.push_back(sum);
                }
            }
        }
        const std::string body = "tensor<fp32, " + text(out) + "> y = matmul(x = a, y = b, transpose_x = " + (c.tx ? "true" : "false") +
                                 ", transpose_y = " + (c.ty ? "true" : "false") + ");";
        SCOPED_TRACE(body + " on " + text(c.x) + " and " + text(c.y));
        auto result =
            h.run("tensor<fp32, " + text(c.x) + "> a, tensor<fp32, " + text(c.y) + "> b", body, {{"a", f32(c.x, xv)}, {"b", f32(c.y, yv)}});
        expectTensor(result.multiArray("y"), f32(out, expected));
    }
}

// A matmul reading y through a transpose of a cache kept position by position gives the same
// bits as reading the transpose's copy (kept by also returning it): scores and context both
// reading one transpose, negative axes, y repeating over x's batch, a write into the cache
// between the transpose and its readers, and a permutation that moves the rows' own axis.
TEST(LinearOps, MatmulReadsATransposedCacheWhereItLies) {
    struct Case {
        std::string name, parameters, body;
        std::map<std::string, TensorValue> inputs;
    };
    auto values = [](std::size_t count) {
        std::vector<double> v(count);
        for (std::size_t i = 0; i < count; ++i) v[i] = std::sin(0.37 * static_cast<double>(i) + 0.1);
        return v;
    };
    const std::string attention =
        "tensor<fp32, [2, 3, 2, 5]> s = matmul(x = q, y = t, transpose_y = true);\n"
        "tensor<fp32, [2, 3, 2, 4]> y = matmul(x = s, y = t);";
    const Case cases[] = {
        {"scores and context",
         "tensor<fp32, [2, 5, 3, 4]> c, tensor<fp32, [2, 3, 2, 4]> q",
         "tensor<fp32, [2, 3, 5, 4]> t = transpose(x = c, perm = tensor<int32, [4]>([0, 2, 1, 3]));\n" + attention,
         {{"c", f32({2, 5, 3, 4}, values(120))}, {"q", f32({2, 3, 2, 4}, values(48))}}},
        {"negative axes",
         "tensor<fp32, [2, 5, 3, 4]> c, tensor<fp32, [2, 3, 2, 4]> q",
         "tensor<fp32, [2, 3, 5, 4]> t = transpose(x = c, perm = tensor<int32, [4]>([-4, -2, -3, -1]));\n" + attention,
         {{"c", f32({2, 5, 3, 4}, values(120))}, {"q", f32({2, 3, 2, 4}, values(48))}}},
        {"y repeating over x's batch",
         "tensor<fp32, [5, 2, 4]> c, tensor<fp32, [3, 2, 2, 4]> q",
         "tensor<fp32, [2, 5, 4]> t = transpose(x = c, perm = tensor<int32, [3]>([1, 0, 2]));\n"
         "tensor<fp32, [3, 2, 2, 5]> s = matmul(x = q, y = t, transpose_y = true);\n"
         "tensor<fp32, [3, 2, 2, 4]> y = matmul(x = s, y = t);",
         {{"c", f32({5, 2, 4}, values(40))}, {"q", f32({3, 2, 2, 4}, values(48))}}},
        {"the cache written in between",
         "tensor<fp32, [2, 5, 3, 4]> c, tensor<fp32, [2, 3, 2, 4]> q, tensor<fp32, [2, 1, 3, 4]> u",
         "tensor<fp32, [2, 3, 5, 4]> t = transpose(x = c, perm = tensor<int32, [4]>([0, 2, 1, 3]));\n"
         "tensor<fp32, [2, 5, 3, 4]> w = slice_update(x = c, update = u, begin = tensor<int32, [4]>([0, 1, 0, 0]), end = "
         "tensor<int32, [4]>([2, 2, 3, 4]));\n"
         "tensor<fp32, [2, 3, 2, 5]> s = matmul(x = q, y = t, transpose_y = true);\n"
         "tensor<fp32, [2, 3, 2, 4]> z = matmul(x = s, y = t);\n"
         "tensor<fp32, [2, 5, 3, 4]> r = mul(x = w, y = fp32(2));\n"
         "tensor<fp32, [2, 3, 2, 4]> y = add(x = z, y = fp32(1));",
         {{"c", f32({2, 5, 3, 4}, values(120))}, {"q", f32({2, 3, 2, 4}, values(48))}, {"u", f32({2, 1, 3, 4}, values(24))}}},
        {"rows' axis moved",
         "tensor<fp32, [2, 3, 4, 5]> c, tensor<fp32, [2, 3, 2, 4]> q",
         "tensor<fp32, [2, 3, 5, 4]> t = transpose(x = c, perm = tensor<int32, [4]>([0, 1, 3, 2]));\n" + attention,
         {{"c", f32({2, 3, 4, 5}, values(120))}, {"q", f32({2, 3, 2, 4}, values(48))}}},
    };
    OpHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            auto model = h.load(c.parameters, c.body, "y");
            auto copied = h.load(c.parameters, c.body, "y, t");
            std::map<std::string, platform::ml::MultiArray> arrays;
            for (const auto& [name, t] : c.inputs) arrays.emplace(name, testsupport::makeArray(t.shape, t.values, t.type));
            const auto direct = model->predict(testsupport::features(arrays)).multiArray("y");
            const auto separate = copied->predict(testsupport::features(arrays)).multiArray("y");
            ASSERT_EQ(direct.shape(), separate.shape());
            EXPECT_EQ(std::memcmp(direct.dataPointer(), separate.dataPointer(), direct.count() * sizeof(float)), 0);
        } catch (const platform::ml::ModelError& e) {
            ADD_FAILURE() << e.description();
        }
    }
}
