#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "OpHarness.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/Model.h"
#include "support/ml/TinyModels.h"

using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureValue;
using platform::ml::ModelError;
using platform::ml::MultiArray;
using platform::ml::PredictionOptions;
using Type = platform::ml::MultiArrayDataType;
using testsupport::elements;
using testsupport::features;
using testsupport::makeArray;

namespace {
ModelError::Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ModelError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no ModelError";
    return ModelError::Kind::io;
}
}  // namespace

TEST(Model, InputsAreCheckedAgainstTheDescription) {
    testsupport::TemporaryDirectory dir;
    auto affine = testsupport::tinymodels::affine().load(dir.path());
    auto softmax = testsupport::tinymodels::softmaxRow().load(dir.path());
    auto classifier = testsupport::tinymodels::classifier().load(dir.path());
    using K = ModelError::Kind;
    EXPECT_EQ(kindOf([&] { affine->predict(features({})); }), K::invalidInput);
    EXPECT_EQ(kindOf([&] { affine->predict(features({{"x", makeArray({1, 4}, {1, 2, 3, 4}, Type::float16)}})); }), K::invalidInput);
    EXPECT_EQ(kindOf([&] { affine->predict(features({{"x", MultiArray({1, 5}, Type::float32)}})); }), K::invalidInput);
    EXPECT_EQ(kindOf([&] { affine->predict(DictionaryFeatureProvider({{"x", FeatureValue::fromDouble(1)}})); }), K::invalidInput);
    EXPECT_EQ(kindOf([&] { softmax->predict(features({{"x", MultiArray({1, 65}, Type::float32)}})); }), K::invalidInput);  // past the range
    EXPECT_EQ(kindOf([&] { classifier->predict(features({{"x", MultiArray({3, 3}, Type::float16)}})); }), K::invalidInput);  // not enumerated

    // Flexible shapes within their range each get their own plan.
    for (std::size_t n : {1u, 64u, 3u, 1u}) {
        auto y = softmax->predict(features({{"x", MultiArray({1, n}, Type::float32)}})).multiArray("y");
        EXPECT_EQ(y.shape(), (MultiArray::Shape{1, n}));
        EXPECT_FLOAT_EQ(static_cast<float>(y[0]), 1.0f / static_cast<float>(n));
    }
    // Padded inputs are read through their strides; extra features are ignored.
    MultiArray padded({1, 4}, Type::float32, {16, 1});
    for (std::size_t i = 0; i < 4; ++i) padded.setValue(i, 1);
    auto out = affine->predict(features({{"x", padded}, {"unused", MultiArray({1}, Type::int32)}}));
    expectTensor(out.multiArray("y"), f32({1, 2}, {10.5, 25.5}));
}

TEST(Model, BackingsReceiveOutputsEvenWhenTheyAreInputs) {
    testsupport::TemporaryDirectory dir;
    testsupport::TinyBundle b("InPlace");
    // y = reverse(x) + x: reading x after y's backing (x itself) were written would corrupt it.
    b.main("tensor<fp32, [4]> x",
           "tensor<fp32, [4]> r = slice_by_index(x = x, begin = tensor<int32, [1]>([-1]), end = tensor<int32, [1]>([0]), "
           "stride = tensor<int32, [1]>([-1]), end_mask = tensor<bool, [1]>([true]));\n"
           "tensor<fp32, [4]> y = add(x = r, y = x);\n"
           "tensor<fp32, [4]> z = identity(x = x);",
           "y, z");
    auto model = b.load(dir.path());
    auto x = makeArray({4}, {1, 2, 3, 4});
    PredictionOptions options;
    options.outputBackings.emplace("y", x);
    auto out = model->predict(features({{"x", x}}), options);
    EXPECT_TRUE(out.multiArray("y").isSameObject(x));
    EXPECT_EQ(elements(x), (std::vector<double>{5, 5, 5, 5}));
    EXPECT_EQ(elements(out.multiArray("z")), (std::vector<double>{1, 2, 3, 4}));

    // A backing of another type and padded strides is written through both.
    MultiArray half({4}, Type::float16, {2});
    options.outputBackings.clear();
    options.outputBackings.emplace("z", half);
    out = model->predict(features({{"x", makeArray({4}, {0.1, 2, 3, 4})}}), options);
    EXPECT_TRUE(out.multiArray("z").isSameObject(half));
    EXPECT_EQ(elements(half), (std::vector<double>{0.0999755859375, 2, 3, 4}));
    EXPECT_EQ(half.data<std::uint16_t>()[1], 0) << "padding untouched";

    // The same backing twice in a row is overwritten, not accumulated into.
    auto fresh = MultiArray({4}, Type::float32);
    options.outputBackings.clear();
    options.outputBackings.emplace("y", fresh);
    model->predict(features({{"x", makeArray({4}, {1, 1, 1, 1})}}), options);
    model->predict(features({{"x", makeArray({4}, {1, 1, 1, 1})}}), options);
    EXPECT_EQ(elements(fresh), (std::vector<double>{2, 2, 2, 2}));

    options.outputBackings.clear();
    options.outputBackings.emplace("y", MultiArray({5}, Type::float32));
    EXPECT_EQ(kindOf([&] { model->predict(features({{"x", x}}), options); }), ModelError::Kind::invalidOutput);
    options.outputBackings.clear();
    options.outputBackings.emplace("nope", MultiArray({4}, Type::float32));
    EXPECT_EQ(kindOf([&] { model->predict(features({{"x", x}}), options); }), ModelError::Kind::invalidOutput);
    auto input = features({{"x", x}});
    EXPECT_EQ(kindOf([&] { model->predictBatch({input}, options); }), ModelError::Kind::invalidOutput);
}

TEST(Model, BatchesStatesAndThreads) {
    testsupport::TemporaryDirectory dir;
    auto classifier = testsupport::tinymodels::classifier().load(dir.path());
    auto one = features({{"x", makeArray({1, 3}, {1, 5, 2}, Type::float16)}});
    auto two = features({{"x", makeArray({2, 3}, {3, 1, 2, 0, 0, 1}, Type::float16)}});
    auto results = classifier->predictBatch({one, two});
    ASSERT_EQ(results.size(), 2u);
    expectTensor(results[0].multiArray("scores"), f16({1, 4}, {1, 5, 2, 8}));
    expectTensor(results[0].multiArray("classes"), i32({1, 2}, {3, 1}));
    expectTensor(results[1].multiArray("best"), f16({2, 2}, {6, 3, 1, 1}));
    expectTensor(results[1].multiArray("classes"), i32({2, 2}, {3, 0, 2, 3}));

    auto accumulator = testsupport::tinymodels::accumulator().load(dir.path());
    ASSERT_EQ(accumulator->description().states.size(), 1u);
    EXPECT_EQ(kindOf([&] { accumulator->predict(features({{"x", MultiArray({1, 4}, Type::float16)}})); }), ModelError::Kind::invalidState);
    auto state = accumulator->makeState();
    auto other = accumulator->makeState();
    auto step = makeArray({1, 4}, {1, 0.5, -2, 1000}, Type::float16);
    accumulator->predict(features({{"x", step}}), *state);
    auto y = accumulator->predict(features({{"x", step}}), *state).multiArray("y");
    EXPECT_EQ(elements(y), (std::vector<double>{2, 1, -4, 2000}));
    EXPECT_EQ(elements(state->multiArray("total")), (std::vector<double>{2, 1, -4, 2000}));
    EXPECT_EQ(elements(other->multiArray("total")), (std::vector<double>{0, 0, 0, 0}));
    auto foreign = classifier->makeState();
    EXPECT_EQ(kindOf([&] { accumulator->predict(features({{"x", step}}), *foreign); }), ModelError::Kind::invalidState);

    // One model, many threads, each with its own inputs.
    auto affine = testsupport::tinymodels::affine().load(dir.path());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const double v = t * 1000 + i;
                auto out = affine->predict(features({{"x", makeArray({1, 4}, {v, 0, 0, 0})}})).multiArray("y");
                if (out[0] != v + 0.5 || out[1] != 5 * v - 0.5) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Model, FunctionModelChecksScriptedOutputs) {
    platform::ml::ModelDescription description;
    auto feature = [](std::string name, Type type, std::size_t size, bool optional) {
        platform::ml::FeatureDescription d;
        d.name = std::move(name);
        d.isOptional = optional;
        d.multiArrayConstraint.emplace();
        d.multiArrayConstraint->dataType = type;
        d.multiArrayConstraint->shape = {size};
        return d;
    };
    description.inputs = {feature("x", Type::float32, 2, false)};
    description.outputs = {feature("y", Type::float32, 2, false), feature("extra", Type::int32, 1, true)};
    int calls = 0;
    MultiArray scripted = makeArray({2}, {7, 8});
    platform::ml::FunctionModel model(description, [&](const platform::ml::FeatureProvider& input, platform::ml::ModelState*) {
        ++calls;
        auto x = input.multiArray("x");
        return DictionaryFeatureProvider({{"y", x[0] < 0 ? FeatureValue(MultiArray({3}, Type::float32)) : FeatureValue(scripted)}});
    });
    auto result = model.predict(features({{"x", makeArray({2}, {1, 2})}}));
    EXPECT_TRUE(result.multiArray("y").isSameObject(scripted));
    EXPECT_FALSE(result.featureValue("extra").has_value());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(kindOf([&] { model.predict(features({{"x", makeArray({2}, {-1, 2})}})); }), ModelError::Kind::invalidOutput);
    EXPECT_EQ(kindOf([&] { model.predict(features({{"x", makeArray({3}, {1, 2, 3})}})); }), ModelError::Kind::invalidInput);
    EXPECT_EQ(calls, 2);

    PredictionOptions options;
    MultiArray backing({2}, Type::float16);
    options.outputBackings.emplace("y", backing);
    result = model.predict(features({{"x", makeArray({2}, {1, 2})}}), options);
    EXPECT_TRUE(result.multiArray("y").isSameObject(backing));
    EXPECT_EQ(elements(backing), (std::vector<double>{7, 8}));
}

TEST(Model, ShapesThatChangeEveryCallReuseArenasAndStayRight) {
    // Growing then shrinking, past the number of plans kept: new plans run in arenas of old ones.
    testsupport::TemporaryDirectory dir;
    testsupport::TinyBundle b("Grow");
    b.main("tensor<fp32, [1, ?]> x",
           R"(        tensor<fp32, [1, ?]> doubled = mul(x = x, y = fp32(0x1p+1));
        tensor<fp32, [1, ?]> shifted = add(x = doubled, y = fp32(0x1p+0));
        tensor<fp32, [1, ?]> y = mul(x = shifted, y = x);)",
           "y");
    b.shapeRange("x", {{1, 1}, {1, 64}});
    auto model = b.load(dir.path());
    std::vector<std::size_t> widths;
    for (std::size_t w = 1; w <= 40; ++w) widths.push_back(w);
    for (std::size_t w = 40; w >= 4; w -= 3) widths.push_back(w);
    for (std::size_t w : widths) {
        std::vector<double> x(w), expected(w);
        for (std::size_t i = 0; i < w; ++i) {
            x[i] = static_cast<double>(w) + static_cast<double>(i) / 4;
            expected[i] = (2 * x[i] + 1) * x[i];
        }
        EXPECT_EQ(elements(model->predict(features({{"x", makeArray({1, w}, x)}})).multiArray("y")), expected) << w;
    }
}

TEST(Model, OutputsRenamingAComputedValueAreRightAndKeepTheirMemoryUntilLetGo) {
    // y and z rename s: one is computed straight into its array, the other copied from it; w is
    // a cast of an fp16 value, which the runtime holds as floats.
    testsupport::TemporaryDirectory dir;
    testsupport::TinyBundle b("Renamed");
    b.main("tensor<fp32, [4]> x",
           "tensor<fp32, [4]> s = add(x = x, y = fp32(0x1p+0));\n"
           "tensor<fp32, [2, 2]> y = reshape(x = s, shape = tensor<int32, [2]>([2, 2]));\n"
           "tensor<fp32, [4]> z = identity(x = s);\n"
           "tensor<fp16, [4]> h = cast(x = s, dtype = string(\"fp16\"));\n"
           "tensor<fp32, [4]> w = cast(x = h, dtype = string(\"fp32\"));",
           "y, z, w");
    auto model = b.load(dir.path());
    auto first = model->predict(features({{"x", makeArray({4}, {1, 2, 3, 4.0001})}}));
    const void* firstY = first.multiArray("y").dataPointer();
    auto second = model->predict(features({{"x", makeArray({4}, {5, 6, 7, 8})}}));
    for (const char* name : {"y", "z"}) {
        EXPECT_EQ(elements(first.multiArray(name)), (std::vector<double>{2, 3, 4, static_cast<float>(5.0001)})) << name;
        EXPECT_EQ(elements(second.multiArray(name)), (std::vector<double>{6, 7, 8, 9})) << name;
    }
    EXPECT_EQ(elements(first.multiArray("w")), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(first.multiArray("y").shape(), (MultiArray::Shape{2, 2}));
    EXPECT_NE(second.multiArray("y").dataPointer(), firstY);
    // A result let go lends its memory to the next one's outputs, never one still held.
    first = second;
    auto third = model->predict(features({{"x", makeArray({4}, {0, 0, 0, 0})}}));
    EXPECT_EQ(elements(third.multiArray("y")), (std::vector<double>{1, 1, 1, 1}));
    for (const char* name : {"y", "z"}) EXPECT_EQ(elements(second.multiArray(name)), (std::vector<double>{6, 7, 8, 9})) << name;
}
