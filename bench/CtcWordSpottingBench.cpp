// Keyword spotting in log-probabilities already computed: spotKeywordsFromLogProbs with 1,000
// terms of 1 to 8 tokens over ten minutes of CTC frames (7,500 frames × 1,025 classes), against
// the floor of a loop that keeps one running score column per term over the same cells (no match
// frames, no thresholds). Throughput is in cells (frames × tokens, summed over the terms) per
// second. Target: within 2× of the floor.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"

namespace {

constexpr std::size_t frameCount = 7500;
constexpr std::size_t classCount = 1025;
constexpr std::size_t termCount = 1000;

// Log-softmax-like frames: a few likely classes per frame over a floor of unlikely ones.
std::vector<std::vector<float>> tenMinutesOfFrames() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unlikely(-30.0f, -8.0f);
    std::uniform_real_distribution<float> likely(-3.0f, 0.0f);
    std::uniform_int_distribution<int> anyClass(0, classCount - 1);
    std::vector<std::vector<float>> frames(frameCount, std::vector<float>(classCount));
    for (auto& frame : frames) {
        for (float& value : frame) value = unlikely(rng);
        for (int i = 0; i < 3; ++i) frame[anyClass(rng)] = likely(rng);
    }
    return frames;
}

korvane::CustomVocabularyContext thousandTerms() {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> length(1, 8);
    std::uniform_int_distribution<int> token(0, classCount - 2);  // never the blank
    korvane::CustomVocabularyContext vocabulary;
    for (std::size_t i = 0; i < termCount; ++i) {
        std::vector<int> ids(length(rng));
        for (int& id : ids) id = token(rng);
        vocabulary.terms.emplace_back("term" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt, std::move(ids));
    }
    return vocabulary;
}

struct Inputs {
    std::vector<std::vector<float>> frames = tenMinutesOfFrames();
    korvane::CustomVocabularyContext vocabulary = thousandTerms();
    double cells = 0;

    Inputs() {
        for (const auto& term : vocabulary.terms) cells += static_cast<double>(frameCount * term.ctcTokenIds()->size());
    }
};

Inputs& inputs() {
    static Inputs shared;
    return shared;
}

void BM_SpotKeywordsFromLogProbs(benchmark::State& state) {
    auto& in = inputs();
    std::size_t detections = 0;
    for (auto _ : state) {
        // The frames go in and come back out of the result, so nothing is copied.
        auto result = korvane::CtcKeywordSpotter::spotKeywordsFromLogProbs(std::move(in.frames), 0.08, in.vocabulary, std::nullopt);
        detections = result.detections.size();
        in.frames = std::move(result.logProbs);
    }
    state.counters["cellsPerSecond"] = benchmark::Counter(in.cells, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["detections"] = static_cast<double>(detections);
}
BENCHMARK(BM_SpotKeywordsFromLogProbs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: per term, one column of best scores carried from frame to frame.
void BM_Baseline_RunningColumn(benchmark::State& state) {
    const auto& in = inputs();
    std::vector<float> column;
    for (auto _ : state) {
        float total = 0;
        for (const auto& term : in.vocabulary.terms) {
            const auto& ids = *term.ctcTokenIds();
            const std::size_t n = ids.size();
            column.assign(n + 1, std::numeric_limits<float>::lowest());
            column[0] = 0;
            float best = std::numeric_limits<float>::lowest();
            for (const auto& frame : in.frames) {
                for (std::size_t i = n; i >= 1; --i) {
                    const float e = frame[static_cast<std::size_t>(ids[i - 1])];
                    column[i] = std::max(column[i], e + std::max(column[i - 1], column[i]));
                }
                best = std::max(best, column[n]);
            }
            total += best / static_cast<float>(n);
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["cellsPerSecond"] = benchmark::Counter(in.cells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Baseline_RunningColumn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
