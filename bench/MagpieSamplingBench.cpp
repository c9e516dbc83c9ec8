// The Magpie sampler's hot paths against the standard library, and reading its embedding files
// against a plain read of the same bytes:
//
// - genrandInt32 and uniformDouble against std::mt19937 and std::generate_canonical<double, 53>;
// - sampleTopK over 2,024 logits with top-k 80 against the same steps written with
//   std::nth_element and std::mt19937;
// - parsing 8 × [2024, 768] ".npy" embeddings, float32 and float16, against reading the same
//   files whole (for float16 followed by the widening to floats).
//
// Run with --benchmark_enable_random_interleaving=true --benchmark_repetitions=N so candidate and
// baseline alternate on a shared machine, and compare medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "korvane/tts/magpie/localtransformer/MagpieLocalSampler.h"
#include "korvane/tts/magpie/shared/MagpieMT19937.h"
#include "korvane/tts/magpie/shared/NpyReader.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/sys/FileIO.h"
#include "support/NpyWriter.h"
#include "support/TemporaryDirectory.h"

namespace {

constexpr int logitCount = 2024;
constexpr int topK = 80;
constexpr float temperature = 0.6f;

void BM_GenrandInt32(benchmark::State& state) {
    korvane::MagpieMT19937 generator(5489);
    for (auto _ : state) benchmark::DoNotOptimize(generator.genrandInt32());
}
BENCHMARK(BM_GenrandInt32);

void BM_StdMt19937(benchmark::State& state) {
    std::mt19937 generator(5489);
    for (auto _ : state) benchmark::DoNotOptimize(generator());
}
BENCHMARK(BM_StdMt19937);

void BM_UniformDouble(benchmark::State& state) {
    korvane::MagpieMT19937 generator(5489);
    for (auto _ : state) benchmark::DoNotOptimize(generator.uniformDouble());
}
BENCHMARK(BM_UniformDouble);

void BM_GenerateCanonical(benchmark::State& state) {
    std::mt19937 generator(5489);
    for (auto _ : state) benchmark::DoNotOptimize(std::generate_canonical<double, 53>(generator));
}
BENCHMARK(BM_GenerateCanonical);

// Logits as a decoder gives them: a spread with a few clear favourites.
const std::vector<float>& logits() {
    static const std::vector<float> values = [] {
        std::mt19937 g(7);
        std::normal_distribution<float> normal(0.0f, 3.0f);
        std::vector<float> v(logitCount);
        for (float& x : v) x = normal(g);
        return v;
    }();
    return values;
}

void BM_SampleTopK(benchmark::State& state) {
    korvane::MagpieSamplerRng rng(42);
    for (auto _ : state) benchmark::DoNotOptimize(korvane::MagpieLocalSampler::sampleTopK(logits(), topK, temperature, rng));
}
BENCHMARK(BM_SampleTopK);

// The same steps with the standard library: threshold by nth_element, filter, temperature,
// softmax and a cumulative choice.
int baselineSampleTopK(std::vector<float> values, int k, float t, std::mt19937& generator) {
    std::vector<float> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + (k - 1), sorted.end(), std::greater<>());
    const float threshold = sorted[k - 1];
    int ties = k - static_cast<int>(std::count_if(values.begin(), values.end(), [&](float v) { return v > threshold; }));
    for (float& v : values) {
        if (v > threshold || (v == threshold && ties-- > 0)) {
            v /= t;
        } else {
            v = -std::numeric_limits<float>::infinity();
        }
    }
    const float m = *std::max_element(values.begin(), values.end());
    float s = 0.0f;
    for (float& v : values) s += (v = std::exp(v - m));
    std::vector<double> running(values.size());
    float sum = 0.0f;
    for (std::size_t i = 0; i < values.size(); ++i) running[i] = sum += values[i] / s;
    const double u = std::generate_canonical<double, 53>(generator) * running.back();
    return static_cast<int>(std::upper_bound(running.begin(), running.end(), u) - running.begin());
}

void BM_SampleTopKBaseline(benchmark::State& state) {
    std::mt19937 generator(42);
    for (auto _ : state) benchmark::DoNotOptimize(baselineSampleTopK(logits(), topK, temperature, generator));
}
BENCHMARK(BM_SampleTopKBaseline);

// Eight embedding tables of each type, written once.
struct EmbeddingFiles {
    testsupport::TemporaryDirectory folder{"magpie-bench"};
    std::vector<std::filesystem::path> float32, float16;

    EmbeddingFiles() {
        std::mt19937 g(3);
        std::normal_distribution<float> normal;
        std::vector<float> values(2024 * 768);
        std::vector<std::uint16_t> halves(values.size());
        for (int c = 0; c < 8; ++c) {
            for (std::size_t i = 0; i < values.size(); ++i) halves[i] = platform::dsp::halfFromFloat(values[i] = normal(g));
            float32.push_back(folder.write("f32_" + std::to_string(c) + ".npy", testsupport::npy::float32({2024, 768}, values)));
            float16.push_back(folder.write("f16_" + std::to_string(c) + ".npy", testsupport::npy::float16({2024, 768}, halves)));
        }
    }
};

const EmbeddingFiles& files() {
    static const EmbeddingFiles instance;
    return instance;
}

void parseAll(benchmark::State& state, const std::vector<std::filesystem::path>& paths) {
    for (auto _ : state) {
        for (const auto& path : paths) benchmark::DoNotOptimize(korvane::NpyReader::read(path).data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8 * 2024 * 768 * 4);
}

void BM_ParseFloat32(benchmark::State& state) {
    parseAll(state, files().float32);
}
BENCHMARK(BM_ParseFloat32)->Unit(benchmark::kMillisecond);

void BM_PlainReadFloat32(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& path : files().float32) benchmark::DoNotOptimize(platform::sys::readFile(path).data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8 * 2024 * 768 * 4);
}
BENCHMARK(BM_PlainReadFloat32)->Unit(benchmark::kMillisecond);

void BM_ParseFloat16(benchmark::State& state) {
    parseAll(state, files().float16);
}
BENCHMARK(BM_ParseFloat16)->Unit(benchmark::kMillisecond);

void BM_PlainReadFloat16(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& path : files().float16) {
            const std::string bytes = platform::sys::readFile(path);
            const std::size_t payload = 2024 * 768;
            std::vector<float> widened(payload);
            platform::dsp::convertHalfToFloat(reinterpret_cast<const platform::dsp::Half*>(bytes.data() + bytes.size() - payload * 2),
                                              widened.data(), payload);
            benchmark::DoNotOptimize(widened.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8 * 2024 * 768 * 4);
}
BENCHMARK(BM_PlainReadFloat16)->Unit(benchmark::kMillisecond);

}  // namespace
