// Our shortest float description against the standard library's shortest
// round-trip conversion it is built on (the floor of what it can cost).
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <vector>

#include "platform/text/NumberFormat.h"

namespace {
std::vector<double> sampleValues() {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(-1000.0, 1000.0);
    std::uniform_int_distribution<int> scale(-8, 8);
    std::vector<double> values(4096);
    for (auto& v : values) v = mantissa(rng) * std::pow(10.0, scale(rng));
    return values;
}

void BM_ShortestDescription(benchmark::State& state) {
    auto values = sampleValues();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(platform::text::shortestDescription(values[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortestDescription);

void BM_Baseline_ToCharsShortest(benchmark::State& state) {
    auto values = sampleValues();
    std::size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i++ & 4095]);
        benchmark::DoNotOptimize(std::string(buffer, r.ptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_ToCharsShortest);
}  // namespace
