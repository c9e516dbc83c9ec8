// The program interpreter against the physical limit of its approach: the same product done
// directly with the runtime's GEMM (weights packed once, as the interpreter packs them) and with
// OpenBLAS's cblas_sgemm, on the same threads; and the fixed cost of one prediction of a tiny
// model.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <random>
#include <vector>

#include "platform/dsp/Gemm.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"
#include "support/ml/TinyModels.h"

namespace {

using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;
constexpr std::size_t width = 1024;

std::vector<float> randomValues(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

struct Fixture {
    testsupport::TemporaryDirectory dir{"ravik-bench"};
    std::vector<float> weights = randomValues(width * width, 1);
    std::shared_ptr<platform::ml::Model> linear, matmul, tiny;

    Fixture() {
        testsupport::TinyBundle l("Linear");
        l.weights("w", weights);
        l.main("tensor<fp32, [?, 1024]> x",
               "tensor<fp32, [1024, 1024]> w = const()[val = tensor<fp32, [1024, 1024]>(${w})];\n"
               "tensor<fp32, [?, 1024]> y = linear(x = x, weight = w);",
               "y");
        linear = l.load(dir.path());
        testsupport::TinyBundle m("Matmul");
        m.weights("w", weights);
        m.main("tensor<fp32, [?, 1024]> x",
               "tensor<fp32, [1024, 1024]> w = const()[val = tensor<fp32, [1024, 1024]>(${w})];\n"
               "tensor<fp32, [?, 1024]> y = matmul(x = x, y = w);",
               "y");
        matmul = m.load(dir.path());
        tiny = testsupport::tinymodels::affine().load(dir.path());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Baseline_Sgemm(benchmark::State& state) {
    const auto rows = static_cast<int>(state.range(0));
    const bool transposed = state.range(1) != 0;
    auto x = randomValues(static_cast<std::size_t>(rows) * width, 2);
    std::vector<float> y(static_cast<std::size_t>(rows) * width);
    const auto& w = fixture().weights;
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, transposed ? CblasTrans : CblasNoTrans, rows, 1024, 1024, 1.0f, x.data(), 1024, w.data(), 1024, 0.0f,
                    y.data(), 1024);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_Baseline_Sgemm)->ArgNames({"rows", "transposed"})->Args({1, 1})->Args({188, 1})->Args({1, 0})->Args({188, 0})->UseRealTime();

void BM_Baseline_RuntimeGemm(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    auto x = randomValues(rows * width, 2);
    std::vector<float> y(rows * width);
    const platform::dsp::PackedMatrix w(fixture().weights.data(), width, width, width, state.range(1) != 0);
    for (auto _ : state) {
        platform::dsp::gemm(false, rows, x.data(), width, w, y.data(), width);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_Baseline_RuntimeGemm)->ArgNames({"rows", "transposed"})->Args({1, 1})->Args({188, 1})->UseRealTime();

void predictLarge(benchmark::State& state, const std::shared_ptr<platform::ml::Model>& model) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    MultiArray x({rows, width}, Type::float32);
    auto values = randomValues(rows * width, 2);
    std::copy(values.begin(), values.end(), x.data<float>());
    auto input = testsupport::features({{"x", x}});
    platform::ml::PredictionOptions options;
    if (state.range(1)) options.outputBackings.emplace("y", MultiArray({rows, width}, Type::float32));
    for (auto _ : state) benchmark::DoNotOptimize(model->predict(input, options));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

void BM_InterpreterLinear(benchmark::State& state) { predictLarge(state, fixture().linear); }
BENCHMARK(BM_InterpreterLinear)->ArgNames({"rows", "backing"})->Args({1, 1})->Args({188, 1})->Args({1, 0})->Args({188, 0})->UseRealTime();

void BM_InterpreterMatmul(benchmark::State& state) { predictLarge(state, fixture().matmul); }
BENCHMARK(BM_InterpreterMatmul)->ArgNames({"rows", "backing"})->Args({1, 1})->Args({188, 1})->UseRealTime();

// The depthwise 3×3 stride-2 convolutions of a subsampling front end over 256 channels, rows ×
// columns in.
void BM_InterpreterDepthwise(benchmark::State& state) {
    constexpr std::size_t channels = 256;
    const auto rows = static_cast<std::size_t>(state.range(0)), columns = static_cast<std::size_t>(state.range(1));
    const std::string in = "1, 256, " + std::to_string(rows) + ", " + std::to_string(columns);
    const std::string out = "1, 256, " + std::to_string((rows + 1) / 2) + ", " + std::to_string((columns + 1) / 2);
    testsupport::TemporaryDirectory dir{"ravik-bench"};
    testsupport::TinyBundle b("Depthwise");
    b.weights("w", randomValues(channels * 9, 3));
    b.main("tensor<fp32, [" + in + "]> x",
           "tensor<fp32, [256, 1, 3, 3]> w = const()[val = tensor<fp32, [256, 1, 3, 3]>(${w})];\n"
           "tensor<fp32, [" + out + "]> y = conv(x = x, weight = w, strides = tensor<int32, [2]>([2, 2]), "
           "pad_type = string(\"custom\"), pad = tensor<int32, [4]>([1, 1, 1, 1]), groups = int32(256));",
           "y");
    const auto model = b.load(dir.path());
    MultiArray x({1, channels, rows, columns}, Type::float32);
    const auto values = randomValues(channels * rows * columns, 2);
    std::copy(values.begin(), values.end(), x.data<float>());
    const auto input = testsupport::features({{"x", x}});
    for (auto _ : state) benchmark::DoNotOptimize(model->predict(input));
}
BENCHMARK(BM_InterpreterDepthwise)->ArgNames({"rows", "columns"})->Args({750, 64})->Args({375, 32})->UseRealTime();

// A [1, 4] x [2, 4] linear: the whole cost is the interpreter's per-prediction overhead.
void BM_TinyPrediction(benchmark::State& state) {
    auto input = testsupport::features({{"x", testsupport::makeArray({1, 4}, {1, 2, 3, 4})}});
    platform::ml::PredictionOptions options;
    if (state.range(0)) options.outputBackings.emplace("y", MultiArray({1, 2}, Type::float32));
    for (auto _ : state) benchmark::DoNotOptimize(fixture().tiny->predict(input, options));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TinyPrediction)->ArgName("backing")->Arg(0)->Arg(1);

}  // namespace
