#include <random>

#include "OpHarness.h"
#include "platform/ml/interpreter/Kernel.h"

// Operations on constants alone are worked out when a program is loaded; their results become
// constants and their kernels are not run by predictions.

namespace {

using platform::ml::MultiArrayDataType;
using platform::ml::interpreter::Graph;
using platform::ml::interpreter::ValueInfo;
using testsupport::elements;
using testsupport::features;
using testsupport::makeArray;
using testsupport::TinyBundle;

// The graph a bundle's program builds into, the bundle written into `folder`.
std::unique_ptr<Graph> graphOf(const TinyBundle& bundle, const std::filesystem::path& folder) {
    const auto path = bundle.writeTo(folder);
    const auto program = platform::ml::interpreter::parseProgram(bundle.programText());
    return platform::ml::interpreter::buildGraph(program.functions.at(0), path);
}

std::vector<std::string> opsOf(const Graph& graph) {
    std::vector<std::string> ops;
    for (const auto& kernel : graph.kernels) ops.push_back(kernel->op);
    return ops;
}

const ValueInfo& valueNamed(const Graph& graph, const std::string& name) {
    for (const auto& info : graph.values) {
        if (info.name == name) return info;
    }
    throw std::runtime_error("no value " + name);
}

const platform::ml::interpreter::Constant& constantNamed(const Graph& graph, const std::string& name) {
    const ValueInfo& info = valueNamed(graph, name);
    EXPECT_EQ(info.kind, ValueInfo::Kind::constant) << name;
    return graph.constants.at(static_cast<std::size_t>(info.index));
}

// Values that fp16 holds exactly.
std::vector<double> randomValues(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> step(-64, 64);
    std::vector<double> values(count);
    for (auto& v : values) v = step(rng) / 32.0;
    return values;
}

std::vector<float> floats(const std::vector<double>& values) {
    return {values.begin(), values.end()};
}

void addWeights(TinyBundle& bundle, const std::string& type, const std::string& name, const std::vector<double>& values) {
    if (type == "fp16") {
        bundle.halfWeights(name, floats(values));
    } else {
        bundle.weights(name, floats(values));
    }
}

}  // namespace

// A linear of a constant table, reshaped, then added to the input: folded, the program keeps only
// the add, lets the table and weight go, and gives the bits it gives with the table as an input.
TEST(ConstantFolding, FoldedChainGivesTheBitsOfThePrediction) {
    testsupport::TemporaryDirectory dir("ravik-ml");
    for (const std::string type : {"fp32", "fp16"}) {
        SCOPED_TRACE(type);
        const auto arrayType = type == "fp16" ? MultiArrayDataType::float16 : MultiArrayDataType::float32;
        const auto table = randomValues(20 * 48, 1), weight = randomValues(40 * 48, 2), x = randomValues(20 * 40, 3);
        const auto t = [&](const std::string& shape) { return "tensor<" + type + ", " + shape + ">"; };
        const std::string chain = t("[40, 48]") + " w = const()[name = string(\"w\"), val = " + t("[40, 48]") + "(${w})];\n" +
                                  t("[1, 20, 40]") + " p = linear(x = table, weight = w);\n" + t("[20, 40]") +
                                  " r = reshape(x = p, shape = tensor<int32, [2]>([20, 40]));\n" + t("[20, 40]") +
                                  " y = add(x = r, y = x);";
        TinyBundle folded("Folded" + type);
        addWeights(folded, type, "table", table);
        addWeights(folded, type, "w", weight);
        folded.main(t("[20, 40]") + " x",
                    t("[1, 20, 48]") + " table = const()[name = string(\"table\"), val = " + t("[1, 20, 48]") + "(${table})];\n" + chain,
                    "y");
        TinyBundle computed("Computed" + type);
        addWeights(computed, type, "w", weight);
        computed.main(t("[20, 40]") + " x, " + t("[1, 20, 48]") + " table", chain, "y");

        const auto graph = graphOf(folded, dir.path());
        EXPECT_EQ(opsOf(*graph), std::vector<std::string>{"add"});
        EXPECT_EQ(valueNamed(*graph, "r").dtype,
                  type == "fp16" ? platform::ml::interpreter::DType::fp16 : platform::ml::interpreter::DType::fp32);
        for (const char* source : {"table", "w", "p"}) {
            const auto& c = constantNamed(*graph, source);
            EXPECT_EQ(c.data.data(), nullptr) << source;
            EXPECT_EQ(c.halves.data(), nullptr) << source;
        }

        const auto xs = makeArray({20, 40}, x, arrayType);
        const auto expected =
            computed.load(dir.path())->predict(features({{"x", xs}, {"table", makeArray({1, 20, 48}, table, arrayType)}}));
        const auto actual = folded.load(dir.path())->predict(features({{"x", xs}}));
        EXPECT_EQ(elements(actual.multiArray("y")), elements(expected.multiArray("y")));
    }
}

// A fold may not make much more than the constants it comes from: a tile of a small constant,
// or a chain of tiles each within bounds, stays an operation from where it would grow too far.
TEST(ConstantFolding, LargeResultsStayOperations) {
    testsupport::TemporaryDirectory dir("ravik-ml");
    struct Case {
        std::string name;
        std::size_t rows;
        std::vector<std::size_t> reps;  // one tile after another, each along the first axis
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"twice a 64 KB constant", 128, {2}, {}},
        {"a 64 KB constant four times over in two steps", 128, {2, 2}, {"tile"}},
        {"a small constant 512 times over", 4, {512}, {"tile"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = randomValues(c.rows * 128, 4);
        TinyBundle bundle("Tile" + std::to_string(&c - cases.data()));
        bundle.weights("c", floats(values));
        std::string body = "tensor<fp32, [" + std::to_string(c.rows) + ", 128]> t0 = const()[name = string(\"c\"), val = tensor<fp32, [" +
                           std::to_string(c.rows) + ", 128]>(${c})];\n";
        std::size_t rows = c.rows;
        for (std::size_t i = 0; i < c.reps.size(); ++i) {
            rows *= c.reps[i];
            body += "tensor<fp32, [" + std::to_string(rows) + ", 128]> t" + std::to_string(i + 1) + " = tile(x = t" + std::to_string(i) +
                    ", reps = tensor<int32, [2]>([" + std::to_string(c.reps[i]) + ", 1]));\n";
        }
        body += "tensor<fp32, [" + std::to_string(rows) + ", 128]> y = add(x = t" + std::to_string(c.reps.size()) + ", y = x);";
        bundle.main("tensor<fp32, [1, 128]> x", body, "y");

        auto expectedOps = c.kept;
        expectedOps.push_back("add");
        EXPECT_EQ(opsOf(*graphOf(bundle, dir.path())), expectedOps);
        const auto y = elements(
            bundle.load(dir.path())->predict(features({{"x", makeArray({1, 128}, std::vector<double>(128, 1.0))}})).multiArray("y"));
        ASSERT_EQ(y.size(), rows * 128);
        for (std::size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], values[i % values.size()] + 1) << i;
    }
}

// What reads a state is worked out every prediction, whatever constants it meets.
TEST(ConstantFolding, StateReadsAreNotFolded) {
    testsupport::TemporaryDirectory dir("ravik-ml");
    TinyBundle bundle("Counter");
    bundle.main("tensor<fp32, [1, 2]> x, state<tensor<fp32, [1, 2]>> total",
                "tensor<fp32, [1, 2]> step = mul(x = tensor<fp32, [1, 2]>([1, 2]), y = fp32(3));\n"
                "tensor<fp32, [1, 2]> before = read_state(input = total);\n"
                "tensor<fp32, [1, 2]> after = add(x = before, y = step);\n"
                "tensor<fp32, [1, 2]> kept = coreml_update_state(state = total, value = after);\n"
                "tensor<fp32, [1, 2]> y = add(x = kept, y = x);",
                "y");
    EXPECT_EQ(opsOf(*graphOf(bundle, dir.path())), (std::vector<std::string>{"read_state", "add", "coreml_update_state", "add"}));
    auto model = bundle.load(dir.path());
    auto state = model->makeState();
    for (double n : {1.0, 2.0, 3.0}) {
        const auto y = model->predict(features({{"x", makeArray({1, 2}, {0.5, 0.5})}}), *state).multiArray("y");
        EXPECT_EQ(elements(y), (std::vector<double>{3 * n + 0.5, 6 * n + 0.5}));
    }
}

// A returned value that is folded (worked out, or a reshape of a weight that is let go) is
// still produced by every prediction; halves shared by a weight and its reshape are widened once.
TEST(ConstantFolding, FoldedValuesAreReturnedAndShared) {
    testsupport::TemporaryDirectory dir("ravik-ml");
    for (const std::string type : {"fp32", "fp16"}) {
        SCOPED_TRACE(type);
        const auto arrayType = type == "fp16" ? MultiArrayDataType::float16 : MultiArrayDataType::float32;
        const auto weight = randomValues(6, 5), other = randomValues(6, 6);
        TinyBundle bundle("Returned" + type);
        addWeights(bundle, type, "w", weight);
        addWeights(bundle, type, "v", other);
        std::string body = R"(
            tensor<T, [2, 3]> w = const()[name = string("w"), val = tensor<T, [2, 3]>(${w})];
            tensor<T, [2, 3]> v = const()[name = string("v"), val = tensor<T, [2, 3]>(${v})];
            tensor<T, [3, 2]> shaped = reshape(x = w, shape = tensor<int32, [2]>([3, 2]));
            tensor<T, [2, 3]> sum = add(x = v, y = v);
            tensor<T, [3, 2]> vs = reshape(x = v, shape = tensor<int32, [2]>([3, 2]));
            tensor<T, [2, 3]> x2 = reshape(x = x, shape = tensor<int32, [2]>([2, 3]));
            tensor<T, [2, 3]> z = add(x = v, y = x2);
            tensor<T, [3, 2]> y = add(x = x, y = vs);)";
        for (std::size_t at = body.find("<T,"); at != std::string::npos; at = body.find("<T,", at)) body.replace(at + 1, 1, type);
        bundle.main("tensor<" + type + ", [3, 2]> x", body, "shaped, sum, y, z");
        const auto graph = graphOf(bundle, dir.path());
        EXPECT_EQ(opsOf(*graph), (std::vector<std::string>{"reshape", "add", "add"}));
        EXPECT_EQ(constantNamed(*graph, "w").data.data(), nullptr);
        EXPECT_NE(constantNamed(*graph, "v").data.data(), nullptr);
        EXPECT_EQ(constantNamed(*graph, "vs").data.data(), constantNamed(*graph, "v").data.data());

        auto model = bundle.load(dir.path());
        std::vector<double> x(6), sum(6), y(6), z(6);
        for (std::size_t i = 0; i < 6; ++i) {
            x[i] = static_cast<double>(i) - 2.5;
            sum[i] = 2 * other[i];
            y[i] = x[i] + other[i];
            z[i] = other[i] + x[i];
        }
        for (int run = 0; run < 2; ++run) {
            const auto out = model->predict(features({{"x", makeArray({3, 2}, x, arrayType)}}));
            expectTensor(out.multiArray("shaped"), {{3, 2}, weight, arrayType});
            expectTensor(out.multiArray("sum"), {{2, 3}, sum, arrayType});
            expectTensor(out.multiArray("y"), {{3, 2}, y, arrayType});
            expectTensor(out.multiArray("z"), {{2, 3}, z, arrayType});
        }
    }
}
