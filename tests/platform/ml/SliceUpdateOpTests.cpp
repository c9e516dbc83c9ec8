#include "OpHarness.h"

using platform::ml::MultiArray;

namespace {

std::vector<double> iota(int n, double start = 0) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = start + i;
    return v;
}

// A cache [1, 2, 4, 2] (heads, positions, width) whose row at "position" [1, 1] is replaced
// by "row" [1, 2, 1, 2], the bounds worked out from the position while the program runs.
std::string cacheWrite(const std::string& type) {
    return "tensor<int32, [1]> p = reshape(x = position, shape = tensor<int32, [1]>([1]));\n"
           "tensor<int32, [1]> p1 = add(x = p, y = int32(1));\n"
           "tensor<int32, [4]> b = concat(values = (tensor<int32, [2]>([0, 0]), p, tensor<int32, [1]>([0])), axis = int32(0));\n"
           "tensor<int32, [4]> e = concat(values = (tensor<int32, [2]>([1, 2]), p1, tensor<int32, [1]>([2])), axis = int32(0));\n"
           "tensor<" +
           type + ", [1, 2, 4, 2]> y = slice_update(x = cache, update = row, begin = b, end = e);";
}

std::string cacheParameters(const std::string& type) {
    return "tensor<" + type + ", [1, 2, 4, 2]> cache, tensor<" + type + ", [1, 2, 1, 2]> row, tensor<int32, [1, 1]> position";
}

// The cache 0...15 with its row at `position` set to 100, 101 (head 0) and 102, 103 (head 1).
std::vector<double> cacheWithRow(std::size_t position) {
    auto values = iota(16);
    for (std::size_t head = 0; head < 2; ++head) {
        for (std::size_t i = 0; i < 2; ++i) values[head * 8 + position * 2 + i] = 100 + static_cast<double>(head * 2 + i);
    }
    return values;
}

}  // namespace

TEST(SliceUpdateOps, ReplacesTheSliceThatSliceByIndexReads) {
    OpHarness h;
    const std::string p = "tensor<fp32, [3, 4]> x, tensor<fp32, [2, 2]> u";
    const std::map<std::string, TensorValue> in = {{"x", f32({3, 4}, iota(12))}, {"u", f32({2, 2}, {-1, -2, -3, -4})}};
    auto update = [](const std::string& args) { return "tensor<fp32, [3, 4]> y = slice_update(x = x, update = u, " + args + ");"; };
    runCases(
        h, {
               {"a block", p, update("begin = tensor<int32, [2]>([1, 1]), end = tensor<int32, [2]>([3, 3])"), in,
                f32({3, 4}, {0, 1, 2, 3, 4, -1, -2, 7, 8, -3, -4, 11})},
               {"negative begin, clamped end and a stride", p,
                update("begin = tensor<int32, [2]>([-2, 0]), end = tensor<int32, [2]>([100, 4]), stride = tensor<int32, [2]>([1, 3])"), in,
                f32({3, 4}, {0, 1, 2, 3, -1, 5, 6, -2, -3, 9, 10, -4})},
               {"a negative stride writes backwards", p,
                update("begin = tensor<int32, [2]>([2, 3]), end = tensor<int32, [2]>([0, 0]), stride = tensor<int32, [2]>([-1, -2])"), in,
                f32({3, 4}, {0, 1, 2, 3, 4, -4, 6, -3, 8, -2, 10, -1})},
               {"masks ignore bounds and drop a dimension",
                "tensor<fp32, [3, 4]> x, tensor<fp32, [4]> u",
                "tensor<fp32, [3, 4]> y = slice_update(x = x, update = u, begin = tensor<int32, [2]>([-1, 2]), end = tensor<int32, "
                "[2]>([0, 0]), "
                "begin_mask = tensor<bool, [2]>([false, true]), end_mask = tensor<bool, [2]>([false, true]), squeeze_mask = tensor<bool, "
                "[2]>([true, false]));",
                {{"x", f32({3, 4}, iota(12))}, {"u", f32({4}, {-1, -2, -3, -4})}},
                f32({3, 4}, {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4})},
               {"int32 values",
                "tensor<int32, [4]> x, tensor<int32, [1]> u",
                "tensor<int32, [4]> y = slice_update(x = x, update = u, begin = tensor<int32, [1]>([3]), end = tensor<int32, [1]>([4]));",
                {{"x", i32({4}, {1, 2, 3, 4})}, {"u", i32({1}, {9})}},
                i32({4}, {1, 2, 3, 9})},
           });
    // Constant bounds are checked when the program loads.
    const std::string text = h.error(p, update("begin = tensor<int32, [2]>([0, 0]), end = tensor<int32, [2]>([1, 4])"), in);
    EXPECT_NE(text.find("the update has shape [2, 2], but the slice has shape [1, 4]"), std::string::npos) << text;
    EXPECT_NE(text.find("line"), std::string::npos) << text;
    EXPECT_NE(h.error("tensor<fp32, [3, 4]> x, tensor<fp16, [2, 2]> u",
                      update("begin = tensor<int32, [2]>([0, 0]), end = tensor<int32, [2]>([2, 2])"))
                  .find("same data type"),
              std::string::npos);
    EXPECT_NE(h.error(p, update("begin = tensor<fp32, [2]>([0, 0]), end = tensor<int32, [2]>([2, 2])")).find("integer type"),
              std::string::npos);
}

TEST(SliceUpdateOps, BeginReadFromAnInputAtRunTime) {
    OpHarness h;
    for (const std::string type : {"fp32", "fp16"}) {
        SCOPED_TRACE(type);
        const auto arrayType = type == "fp16" ? platform::ml::MultiArrayDataType::float16 : platform::ml::MultiArrayDataType::float32;
        auto model = h.load(cacheParameters(type), cacheWrite(type));
        const MultiArray cache = testsupport::makeArray({1, 2, 4, 2}, iota(16), arrayType);
        const MultiArray row = testsupport::makeArray({1, 2, 1, 2}, {100, 101, 102, 103}, arrayType);
        for (std::size_t position : {0u, 3u, 1u}) {
            auto out = model->predict(testsupport::features(
                {{"cache", cache},
                 {"row", row},
                 {"position", testsupport::makeArray({1, 1}, {double(position)}, platform::ml::MultiArrayDataType::int32)}}));
            expectTensor(out.multiArray("y"), {{1, 2, 4, 2}, cacheWithRow(position), arrayType}, 0, "position " + std::to_string(position));
        }
        // The input itself is never written.
        EXPECT_EQ(testsupport::elements(cache), iota(16));
    }
}

TEST(SliceUpdateOps, AnOutputBackedByTheInputItselfAndABadRunTimeBound) {
    OpHarness h;
    auto model = h.load(cacheParameters("fp32"), cacheWrite("fp32"));
    const MultiArray cache = testsupport::makeArray({1, 2, 4, 2}, iota(16));
    auto input = [&](double position) {
        return testsupport::features({{"cache", cache},
                                      {"row", testsupport::makeArray({1, 2, 1, 2}, {100, 101, 102, 103})},
                                      {"position", testsupport::makeArray({1, 1}, {position}, platform::ml::MultiArrayDataType::int32)}});
    };
    platform::ml::PredictionOptions options;
    options.outputBackings.emplace("y", cache);
    auto out = model->predict(input(2), options);
    EXPECT_TRUE(out.multiArray("y").isSameObject(cache));
    EXPECT_EQ(testsupport::elements(cache), cacheWithRow(2));

    // A position past the cache clamps to an empty slice, which the row cannot fill.
    try {
        model->predict(input(4));
        ADD_FAILURE() << "no error";
    } catch (const platform::ml::ModelError& e) {
        EXPECT_NE(e.description().find("Prediction failed: slice_update"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("the update has shape [1, 2, 1, 2], but the slice has shape [1, 2, 0, 2]"), std::string::npos)
            << e.description();
    }
}

TEST(SliceUpdateOps, RowsWrittenIntoAStateStayAcrossPredictions) {
    // The cache is a state: read, one row replaced, written back. For fp32 the row goes straight
    // into the state; with `old` also returned the read value must stay as it was read; fp16
    // converts on the way. Every form keeps each prediction's row and gives the updated cache.
    OpHarness h;
    for (const std::string type : {"fp32", "fp16"}) {
        for (const bool returnsOld : {false, true}) {
            SCOPED_TRACE(type + (returnsOld ? " returning the old cache" : ""));
            std::string body = cacheWrite(type);
            body = "tensor<" + type + ", [1, 2, 4, 2]> cache = read_state(input = kv);\n" + body + "\ntensor<" + type +
                   ", [1, 2, 4, 2]> kept = coreml_update_state(state = kv, value = y);" + "\ntensor<" + type +
                   ", [1, 2, 4, 2]> doubled = add(x = kept, y = kept);" +
                   (returnsOld ? "\ntensor<" + type + ", [1, 2, 4, 2]> old = identity(x = cache);" : "");
            const auto arrayType = type == "fp16" ? platform::ml::MultiArrayDataType::float16 : platform::ml::MultiArrayDataType::float32;
            auto model = h.load(
                "state<tensor<" + type + ", [1, 2, 4, 2]>> kv, tensor<" + type + ", [1, 2, 1, 2]> row, tensor<int32, [1, 1]> position",
                body, returnsOld ? "doubled, old" : "doubled");
            auto state = model->makeState();
            std::vector<double> expected(16, 0.0);
            for (std::size_t position : {2u, 0u, 3u}) {
                const double base = 10.0 * static_cast<double>(position + 1);
                auto out = model->predict(
                    testsupport::features(
                        {{"row", testsupport::makeArray({1, 2, 1, 2}, {base, base + 1, base + 2, base + 3}, arrayType)},
                         {"position", testsupport::makeArray({1, 1}, {double(position)}, platform::ml::MultiArrayDataType::int32)}}),
                    *state);
                const auto before = expected;
                for (std::size_t head = 0; head < 2; ++head) {
                    for (std::size_t i = 0; i < 2; ++i) expected[head * 8 + position * 2 + i] = base + static_cast<double>(head * 2 + i);
                }
                std::vector<double> doubled = expected;
                for (double& v : doubled) v *= 2;
                EXPECT_EQ(testsupport::elements(out.multiArray("doubled")), doubled) << position;
                EXPECT_EQ(testsupport::elements(state->multiArray("kv")), expected) << position;
                if (returnsOld) {
                    EXPECT_EQ(testsupport::elements(out.multiArray("old")), before) << position;
                }
            }
        }
    }
}

// An update computes over its input's memory when that is safe: over the caller's array when the
// backing is that very array, over the input's staging room (half precision) or a computed value's
// room when nothing reads them afterwards. The results must be those of the copying path whoever
// else reads the input, and an input the caller did not hand over as a backing is never written.
TEST(SliceUpdateOps, UpdatingInPlaceMatchesCopying) {
    const auto update = [](const std::string& x) {
        return "tensor<T, [4]> y = slice_update(x = " + x +
               ", update = u, begin = tensor<int32, [1]>([1]), end = tensor<int32, [1]>([3]));\n";
    };
    const std::string computed = "tensor<T, [4]> c = mul(x = a, y = T(1));\n";
    const std::vector<double> updated{1, -1, -2, 4};  // a = 1, 2, 3, 4 with u = -1, -2 at 1
    const struct {
        const char* name;
        std::string body;
        bool bIsA;  // the caller passes one array as both a and b
        std::vector<double> y, z;
    } cases[] = {
        {"nothing else reads the input", update("a") + "tensor<T, [4]> z = mul(x = y, y = T(2));", false, updated, {2, -2, -4, 8}},
        {"read before the update",
         "tensor<T, [4]> w = add(x = a, y = T(10));\n" + update("a") + "tensor<T, [4]> z = add(x = w, y = y);",
         false,
         updated,
         {12, 11, 11, 18}},
        {"read after the update", update("a") + "tensor<T, [4]> z = add(x = a, y = y);", false, updated, {2, 1, 1, 8}},
        {"read after through a reshape",
         "tensor<T, [2, 2]> r = reshape(x = a, shape = tensor<int32, [2]>([2, 2]));\n" + update("a") +
             "tensor<T, [2, 2]> s = mul(x = r, y = T(3));\ntensor<T, [4]> z = reshape(x = s, shape = tensor<int32, [1]>([4]));",
         false,
         updated,
         {3, 6, 9, 12}},
        {"the same array is another input read after", update("a") + "tensor<T, [4]> z = add(x = b, y = y);", true, updated, {2, 1, 1, 8}},
        {"a computed value nothing reads after",
         computed + update("c") + "tensor<T, [4]> z = mul(x = y, y = T(2));",
         false,
         updated,
         {2, -2, -4, 8}},
        {"a computed value read after", computed + update("c") + "tensor<T, [4]> z = add(x = c, y = y);", false, updated, {2, 1, 1, 8}},
        {"a computed value that is also the update, reversed",
         computed + "tensor<T, [4]> r = reshape(x = c, shape = tensor<int32, [1]>([4]));\n"
                    "tensor<T, [4]> y = slice_update(x = c, update = r, begin = tensor<int32, [1]>([3]), end = tensor<int32, [1]>([0]), "
                    "stride = tensor<int32, [1]>([-1]), end_mask = tensor<bool, [1]>([true]));\n"
                    "tensor<T, [4]> z = mul(x = y, y = T(2));",
         false,
         {4, 3, 2, 1},
         {8, 6, 4, 2}},
    };
    OpHarness h;
    for (const std::string type : {"fp32", "fp16"}) {
        const auto arrayType = type == "fp16" ? platform::ml::MultiArrayDataType::float16 : platform::ml::MultiArrayDataType::float32;
        const auto typed = [&](std::string text) {
            for (std::size_t at; (at = text.find("T")) != std::string::npos;) text.replace(at, 1, type);
            return text;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(type + ": " + c.name);
            auto model = h.load(typed("tensor<T, [4]> a, tensor<T, [2]> u, tensor<T, [4]> b"), typed(c.body), "y, z");
            const std::vector<double> start{1, 2, 3, 4};
            auto run = [&](const MultiArray& a, const platform::ml::PredictionOptions& options) {
                const MultiArray b = c.bIsA ? a : testsupport::makeArray({4}, start, arrayType);
                return model->predict(testsupport::features({{"a", a}, {"u", testsupport::makeArray({2}, {-1, -2}, arrayType)}, {"b", b}}),
                                      options);
            };
            // Without a backing, then twice over the array handed over as the backing (the
            // second run finds the arena as the first left it).
            const MultiArray kept = testsupport::makeArray({4}, start, arrayType);
            MultiArray handed = testsupport::makeArray({4}, start, arrayType);
            platform::ml::PredictionOptions options;
            options.outputBackings.emplace("y", handed);
            for (int pass = 0; pass < 3; ++pass) {
                SCOPED_TRACE(pass == 0 ? "copying" : "in place");
                for (std::size_t i = 0; i < start.size(); ++i) handed.setValue(i, start[i]);
                const auto out = pass == 0 ? run(kept, {}) : run(handed, options);
                EXPECT_EQ(testsupport::elements(out.multiArray("y")), c.y);
                EXPECT_EQ(testsupport::elements(out.multiArray("z")), c.z);
                if (pass > 0) {
                    EXPECT_TRUE(out.multiArray("y").isSameObject(handed));
                }
            }
            EXPECT_EQ(testsupport::elements(kept), start) << "an input without a backing is never written";
        }
    }
}
