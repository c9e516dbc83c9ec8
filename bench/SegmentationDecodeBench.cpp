// What the two segmentation processors do around the model, with models that hand back fixed
// scores at the real sizes (589 frames × 7 powerset classes per 10 s window), so the model's own
// time is left out:
//
// - BM_ChunkSegmentation: SegmentationProcessor::getSegments on one 10 s chunk; the floor copies
//   the chunk into an aligned input and marks each frame's speakers from its best class in one
//   flat array.
// - BM_OfflineSegmentation: OfflineSegmentationProcessor::process over 10 minutes (300 windows
//   stepping 2 s, batches of 32) with a handler that queues every window as the offline manager
//   does; the floor fills the same batch inputs and runs each frame's arg-max, log-softmax and
//   exponentials into flat arrays.
//
// Each iteration times the floor and the candidate one after the other; the counters are the
// medians in milliseconds and the median of the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "AlternateTiming.h"
#include "korvane/diarizer/core/SegmentationProcessor.h"
#include "korvane/diarizer/offline/core/OfflineDiarizerConfig.h"
#include "korvane/diarizer/offline/segmentation/OfflineSegmentationProcessor.h"
#include "korvane/diarizer/offline/utils/VDSPOperations.h"
#include "korvane/shared/AudioSampleSource.h"
#include "platform/concurrency/Channel.h"
#include "platform/ml/FunctionModel.h"

namespace {

namespace ml = platform::ml;

constexpr std::size_t chunkSamples = 160000, frames = 589, classes = 7, speakers = 3;
constexpr std::size_t offlineSeconds = 600, sampleRate = 16000;

// Speaker sets of the powerset classes 0 to 6.
constexpr bool powerset[classes][speakers] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
                                              {true, true, false},   {true, false, true},  {false, true, true}};

std::vector<float> randomValues(std::size_t count, unsigned seed, float low, float high) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(count);
    for (float& v : values) v = value(rng);
    return values;
}

// Scores of `windows` windows as a model hands them back.
ml::MultiArray scores(std::size_t windows) {
    const auto values = randomValues(windows * frames * classes, 11, -8.0f, 0.0f);
    ml::MultiArray array({windows, frames, classes}, ml::MultiArrayDataType::float32);
    std::memcpy(array.data<float>(), values.data(), values.size() * sizeof(float));
    return array;
}

// A model taking "audio" [1...32, 1, 160000] and answering `output` with the scores for as many
// windows as it was given.
std::shared_ptr<ml::FunctionModel> fixedScores(const std::string& output) {
    ml::ModelDescription description;
    description.inputs.push_back({"audio", ml::FeatureType::multiArray, false,
                                  ml::MultiArrayConstraint{ml::MultiArrayDataType::float32, {std::nullopt, 1, chunkSamples}, {}, {}}});
    description.outputs.push_back({output, ml::FeatureType::multiArray, false, std::nullopt});
    auto answers = std::make_shared<std::map<std::size_t, ml::MultiArray>>();
    return std::make_shared<ml::FunctionModel>(description, [answers, output](const ml::FeatureProvider& input, ml::ModelState*) {
        const std::size_t windows = input.multiArray("audio").shape()[0];
        auto found = answers->find(windows);
        if (found == answers->end()) found = answers->emplace(windows, scores(windows)).first;
        return ml::DictionaryFeatureProvider({{output, found->second}});
    });
}

void alternate(benchmark::State& state, const std::function<void()>& floor, const std::function<void()>& candidate) {
    const benchsupport::AlternateTimes times = benchsupport::timeAlternately(state, floor, candidate);
    state.counters["candidate_ms"] = times.candidateMs;
    state.counters["floor_ms"] = times.floorMs;
    state.counters["ratio"] = times.ratio;
}

// The first largest score of a row.
std::size_t best(const float* row, std::size_t n) {
    return static_cast<std::size_t>(std::max_element(row, row + n) - row);
}

void BM_ChunkSegmentation(benchmark::State& state) {
    const auto model = fixedScores("segments");
    const ml::MultiArray output = scores(1);
    const auto audio = randomValues(chunkSamples, 7, -0.5f, 0.5f);
    const korvane::SegmentationProcessor processor;
    ml::MultiArray input({1, 1, chunkSamples}, ml::MultiArrayDataType::float32);
    std::vector<float> activity(frames * speakers);
    alternate(
        state,
        [&] {
            std::memcpy(input.data<float>(), audio.data(), chunkSamples * sizeof(float));
            const float* x = output.data<float>();
            std::fill(activity.begin(), activity.end(), 0.0f);
            for (std::size_t f = 0; f < frames; ++f) {
                const std::size_t k = best(x + f * classes, classes);
                for (std::size_t s = 0; s < speakers; ++s) activity[f * speakers + s] = powerset[k][s] ? 1.0f : 0.0f;
            }
            benchmark::DoNotOptimize(activity.data());
        },
        [&] { benchmark::DoNotOptimize(processor.getSegments(audio, *model, chunkSamples).segments.size()); });
}
BENCHMARK(BM_ChunkSegmentation)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_OfflineSegmentation(benchmark::State& state) {
    const auto model = fixedScores("segments");
    const korvane::ArrayAudioSampleSource source(randomValues(offlineSeconds * sampleRate, 7, -0.5f, 0.5f));
    const korvane::OfflineDiarizerConfig config;
    const korvane::OfflineSegmentationProcessor processor;
    const std::size_t step = static_cast<std::size_t>(config.samplesPerStep());
    const std::size_t windows = (source.samples().size() + step - 1) / step;
    const ml::MultiArray output = scores(32);
    ml::MultiArray input({32, 1, chunkSamples}, ml::MultiArrayDataType::float32);
    std::vector<float> logProbs(frames * classes), weights(frames * speakers), q(classes);
    alternate(
        state,
        [&] {
            for (std::size_t first = 0; first < windows; first += 32) {
                const std::size_t n = std::min<std::size_t>(32, windows - first);
                for (std::size_t i = 0; i < n; ++i) {
                    float* slot = input.data<float>() + i * chunkSamples;
                    std::memset(slot, 0, chunkSamples * sizeof(float));
                    source.copySamples(slot, static_cast<std::int64_t>((first + i) * step), chunkSamples);
                }
                for (std::size_t i = 0; i < n; ++i) {
                    std::fill(weights.begin(), weights.end(), 0.0f);
                    for (std::size_t f = 0; f < frames; ++f) {
                        const float* x = output.data<float>() + (i * frames + f) * classes;
                        const std::size_t k = best(x, classes);
                        const float normaliser = korvane::VDSPOperations::logSumExp({x, classes});
                        for (std::size_t c = 0; c < classes; ++c) logProbs[f * classes + c] = x[c] - normaliser;
                        for (std::size_t c = 0; c < classes; ++c) q[c] = std::exp(logProbs[f * classes + c]);
                        for (std::size_t s = 0; s < speakers; ++s) weights[f * speakers + s] = powerset[k][s] ? 1.0f : 0.0f;
                    }
                    benchmark::DoNotOptimize(q.data());
                    benchmark::DoNotOptimize(weights.data());
                }
            }
        },
        [&] {
            platform::concurrency::Channel<korvane::SegmentationChunk> stream;
            const auto result = processor.process(source, *model, config, [&](const korvane::SegmentationChunk& chunk) {
                stream.send(chunk);
                return korvane::SegmentationChunkContinuation::proceed;
            });
            benchmark::DoNotOptimize(result.numChunks);
        });
    state.counters["windows"] = static_cast<double>(windows);
}
BENCHMARK(BM_OfflineSegmentation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
