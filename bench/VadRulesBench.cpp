// Speech segmentation and streaming events over one hour of speech probabilities (14063 windows
// of 4096 samples), against the floor of a plain threshold-crossing loop over the same list.
// BM_SegmentationRules goes through segmentSpeech on detector results (taking the probabilities
// out of them first); BM_SegmentationRulesOnProbabilities runs the rules on the list itself.
// The probabilities alternate seeded runs of speech (1 to 8 s) and pauses (0.3 to 3 s) with noise.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <random>

#include "korvane/vad/VadManager.h"
#include "korvane/vad/VadSegmentationRules.h"
#include "korvane/vad/VadStreamRules.h"
#include "platform/ml/FunctionModel.h"

namespace {

constexpr std::size_t windows = 14063;

std::vector<float> hourOfProbabilities() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.08f, 0.08f);
    std::vector<float> out;
    bool speech = false;
    while (out.size() < windows) {
        const double seconds =
            speech ? std::uniform_real_distribution<double>(1, 8)(rng) : std::uniform_real_distribution<double>(0.3, 3)(rng);
        const auto count = static_cast<std::size_t>(seconds * 16000 / 4096) + 1;
        for (std::size_t i = 0; i < count && out.size() < windows; ++i)
            out.push_back(std::clamp((speech ? 0.92f : 0.1f) + noise(rng), 0.0f, 1.0f));
        speech = !speech;
    }
    return out;
}

const std::vector<float>& probabilities() {
    static const auto values = hourOfProbabilities();
    return values;
}

void BM_SegmentationRules(benchmark::State& state) {
    // The rules never call the model.
    auto unused = std::make_shared<platform::ml::FunctionModel>(
        platform::ml::ModelDescription{}, [](const auto&, auto*) { return platform::ml::DictionaryFeatureProvider(); });
    korvane::VadManager vad(korvane::VadConfig::defaultConfig(), unused);
    std::vector<korvane::VadResult> results;
    for (float p : probabilities()) results.push_back({p, false, 0, {}});
    const auto total = static_cast<std::int64_t>(windows * 4096);
    std::size_t segments = 0;
    for (auto _ : state) {
        auto found = vad.segmentSpeech(results, total, korvane::VadSegmentationConfig::defaultConfig());
        segments = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SegmentationRules)->Unit(benchmark::kMicrosecond);

// The rules alone, on the probability list itself.
void BM_SegmentationRulesOnProbabilities(benchmark::State& state) {
    const auto total = static_cast<std::int64_t>(windows * 4096);
    std::size_t segments = 0;
    for (auto _ : state) {
        auto found = korvane::detectSpeechSampleRanges(probabilities(), total, 0.85f, korvane::VadSegmentationConfig::defaultConfig());
        segments = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SegmentationRulesOnProbabilities)->Unit(benchmark::kMicrosecond);

void BM_StreamEvents(benchmark::State& state) {
    const auto config = korvane::VadSegmentationConfig::defaultConfig();
    const korvane::VadStreamRules rules{.config = config, .detectorThreshold = 0.85f, .returnSeconds = true, .timeResolution = 2};
    std::size_t events = 0;
    for (auto _ : state) {
        events = 0;
        auto stream = korvane::VadStreamState{};
        for (float p : probabilities()) {
            events += korvane::advanceVadStream(stream, p, 4096, rules).has_value();
        }
        benchmark::DoNotOptimize(events);
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_StreamEvents)->Unit(benchmark::kMicrosecond);

// The floor: one pass that opens a stretch where the probability reaches the threshold and closes
// it where it falls below, collecting the (start, end) sample pairs.
void BM_Baseline_ThresholdCrossing(benchmark::State& state) {
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
        bool open = false;
        std::int64_t start = 0;
        const auto& values = probabilities();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto position = static_cast<std::int64_t>(i) * 4096;
            if (!open && values[i] >= 0.85f) {
                open = true;
                start = position;
            } else if (open && values[i] < 0.7f) {
                open = false;
                stretches.emplace_back(start, position);
            }
        }
        count = stretches.size();
        benchmark::DoNotOptimize(stretches.data());
    }
    state.counters["stretches"] = static_cast<double>(count);
}
BENCHMARK(BM_Baseline_ThresholdCrossing)->Unit(benchmark::kMicrosecond);

}  // namespace
