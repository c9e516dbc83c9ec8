// The voice-activity detector, the diarizer's segmentation and embedding networks and a whole
// diarization, at their real sizes with random weights, each against the floor of its matrix
// products done directly with the runtime's GEMM on packed weights, on the same thread count:
//
// - detector: a learned 258-filter Fourier front end over the 4,160 samples of a chunk with its
//   context, four 128-channel convolutions, one step of a 128-unit LSTM and a sigmoid output;
//   per chunk, and `process` over 60 s (235 chunks);
// - segmentation: 80 learned 251-tap filters at stride 10 with max pooling and instance norms,
//   two 60-channel convolutions, four bidirectional 128-unit LSTM layers and three linear layers
//   to 589 frames × 7 classes; per 10 s chunk through SegmentationProcessor;
// - embedding: a log-mel front end (402 learned Fourier filters of 400 taps at hop 160, 80 mel
//   bands), a 34-layer residual trunk of 32 to 256 channels over [80 × 998] with its shortcuts,
//   mask-weighted statistics pooling and a 256-wide output; one call of EmbeddingExtractor on a
//   10 s chunk (the extractor feeds three rows);
// - performCompleteDiarization on 60 s with those two networks; its floor is the products of the
//   network calls the diarization made.
//
// Each iteration times the floor and the candidate one after the other; the counters are the
// medians in milliseconds, the median of the ratios and the real-time factor of the candidate.
// The argument is the compute thread budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/diarizer/core/DiarizerManager.h"
#include "korvane/diarizer/core/EmbeddingExtractor.h"
#include "korvane/diarizer/core/SegmentationProcessor.h"
#include "korvane/vad/VadManager.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/ml/FunctionModel.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

namespace {

namespace ml = platform::ml;
namespace dsp = platform::dsp;
using namespace benchsupport;

constexpr int sampleRate = 16000, chunkSamples = 160000, segmentFrames = 589, embeddingRows = 3;

Network& detector() {
    static Network network = [] {
        Network n;
        testsupport::TinyBundle bundle("vad");
        NetworkWriter w(bundle, n.floor);
        const Node audio{"audio_input", {1, 4160}};
        const Node spectrum = w.conv(w.reshape(audio, {1, 1, 4160}), 258, {256}, {128}, 0, false);
        Node x = w.unary("sqrt", w.power(spectrum));
        for (int stride : {1, 2, 2, 1}) x = w.conv(x, 128, {3}, {stride}, 1, true);
        const Node pooled = w.reshape(w.reduce("reduce_mean", x, 2), {1, 1, 128});
        const Node h0 = w.reshape({"hidden_state", {1, 128}}, {1, 1, 128}), c0 = w.reshape({"cell_state", {1, 128}}, {1, 1, 128});
        const auto step = w.lstm(pooled, 128, false, h0.name, c0.name);
        const Node h = w.reshape(step.h, {1, 128});
        w.op({1, 1}, "sigmoid(x = " + w.linear(w.unary("relu", h), 1).name + ")", "vad_output");
        w.reshape(step.h, {1, 128}, "new_hidden_state");
        w.reshape(step.c, {1, 128}, "new_cell_state");
        bundle.main("tensor<fp32, [1, 4160]> audio_input, tensor<fp32, [1, 128]> hidden_state, tensor<fp32, [1, 128]> cell_state", w.body(),
                    "vad_output, new_hidden_state, new_cell_state");
        n.model = load(bundle);
        return n;
    }();
    return network;
}

Network& segmentation() {
    static Network network = [] {
        Network n;
        testsupport::TinyBundle bundle("segmentation");
        NetworkWriter w(bundle, n.floor);
        Node x = w.conv({"audio", {1, 1, chunkSamples}}, 80, {251}, {10}, 0, false);
        x = w.unary("relu", w.instanceNorm(w.maxPool(w.unary("abs", x), 3)));
        for (int i = 0; i < 2; ++i) x = w.unary("relu", w.instanceNorm(w.maxPool(w.conv(x, 60, {5}, {1}, 0, false), 3)));
        x = w.transpose(x, {2, 0, 1});  // [589, 1, 60]
        const std::string zeros = w.constant({1, 1, 256}, std::vector<float>(256, 0.0f));
        for (int layer = 0; layer < 4; ++layer) x = w.lstm(x, 128, true, zeros, zeros).y;
        x = w.unary("relu", w.linear(x, 128));
        x = w.unary("relu", w.linear(x, 128));
        // Silence never wins, so that the diarizer has speakers to embed.
        const Node logits = w.linear(x, 7, true, {-100, 0, 0, 0, 0, 0, 0});
        const Node scores = w.unary("log", w.unary("softmax", logits, ", axis = int32(-1)"));
        w.reshape(scores, {1, segmentFrames, 7}, "segments");
        bundle.main("tensor<fp32, [1, 1, 160000]> audio", w.body(), "segments");
        n.model = load(bundle);
        return n;
    }();
    return network;
}

// A residual block of two 3×3 convolutions, with a 1×1 projection on the shortcut where the
// shape changes.
Node residual(NetworkWriter& w, const Node& x, int channels, int stride) {
    const Node y = w.conv(w.conv(x, channels, {3, 3}, {stride, stride}, 1, true), channels, {3, 3}, {1, 1}, 1, false);
    const Node shortcut = stride != 1 || x.shape[1] != channels ? w.conv(x, channels, {1, 1}, {stride, stride}, 0, false) : x;
    return w.unary("relu", w.binary("add", y, shortcut));
}

Network& embedding() {
    static Network network = [] {
        Network n;
        testsupport::TinyBundle bundle("embedding");
        NetworkWriter w(bundle, n.floor);
        const int rows = embeddingRows;
        // Log-mel features, less their mean over time.
        const Node wave = w.reshape({"waveform", {rows, chunkSamples}}, {rows, 1, chunkSamples});
        const Node spectrum = w.transpose(w.power(w.conv(wave, 402, {400}, {160}, 0, false)), {0, 2, 1});  // [3, 998, 201]
        const Node mel = w.unary("log", w.scalarAdd(w.unary("abs", w.linear(spectrum, 80, false)), "0x1.0c6f7ap-20"));
        const Node centred = w.binary("sub", mel, w.reduce("reduce_mean", mel, 1));
        const int frames = centred.shape[1];
        Node x = w.reshape(w.transpose(centred, {0, 2, 1}), {rows, 1, 80, frames});
        x = w.conv(x, 32, {3, 3}, {1, 1}, 1, true);
        const int channels[] = {32, 64, 128, 256}, blocks[] = {3, 4, 6, 3};
        for (int stage = 0; stage < 4; ++stage) {
            for (int b = 0; b < blocks[stage]; ++b) x = residual(w, x, channels[stage], b == 0 && stage > 0 ? 2 : 1);
        }
        // Statistics over time weighted by the mask, resampled to the trunk's frames.
        const int features = x.shape[1] * x.shape[2], steps = x.shape[3];
        const Node trunk = w.reshape(x, {rows, features, steps});
        std::vector<int> picks;
        for (int t = 0; t < steps; ++t) picks.push_back(t * segmentFrames / steps);
        const Node weights =
            w.reshape(w.op({rows, steps}, "gather(x = mask, indices = " + ints(picks) + ", axis = int32(1))"), {rows, 1, steps});
        const Node total = w.scalarAdd(w.reduce("reduce_sum", weights, 2), "0x1.0c6f7ap-20");
        const Node mean = w.binary("real_div", w.reduce("reduce_sum", w.binary("mul", trunk, weights), 2), total);
        const Node deviation = w.binary("sub", trunk, mean);
        const Node variance =
            w.binary("real_div", w.reduce("reduce_sum", w.binary("mul", w.binary("mul", deviation, deviation), weights), 2), total);
        const Node deviationSize = w.unary("sqrt", w.scalarAdd(variance, "0x1.4f8b58p-17"));
        const Node stats =
            w.op({rows, 2 * features, 1}, "concat(values = (" + mean.name + ", " + deviationSize.name + "), axis = int32(1))");
        const Node out = w.linear(w.reshape(stats, {rows, 2 * features}), 256);
        w.op(out.shape, "identity(x = " + out.name + ")", "embedding");
        bundle.main("tensor<fp32, [3, 160000]> waveform, tensor<fp32, [3, 589]> mask", w.body(), "embedding");
        n.model = load(bundle);
        return n;
    }();
    return network;
}

std::vector<float> speechLike(std::size_t samples) {
    std::vector<float> audio = randomValues(samples, 7, 0.05f);
    for (std::size_t i = 0; i < samples; ++i)
        audio[i] += 0.3f * static_cast<float>(std::sin(2 * M_PI * 180.0 * static_cast<double>(i) / sampleRate)) *
                    (((i / 24000) % 3) != 2 ? 1.0f : 0.0f);
    return audio;
}

void BM_DetectorChunk(benchmark::State& state) {
    Network& n = detector();
    korvane::VadManager vad(korvane::VadConfig::defaultConfig(), n.model);
    const auto audio = speechLike(korvane::VadManager::chunkSize);
    alternate(
        state, [&] { n.floor.run(); }, [&] { benchmark::DoNotOptimize(vad.processChunk(audio).probability); },
        static_cast<double>(audio.size()) / sampleRate);
}
BENCHMARK(BM_DetectorChunk)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DetectorProcess60s(benchmark::State& state) {
    Network& n = detector();
    korvane::VadManager vad(korvane::VadConfig::defaultConfig(), n.model);
    const auto audio = speechLike(60 * sampleRate);
    const std::size_t chunks = (audio.size() + korvane::VadManager::chunkSize - 1) / korvane::VadManager::chunkSize;
    alternate(
        state, [&] { n.floor.run(chunks); }, [&] { benchmark::DoNotOptimize(vad.process(std::span<const float>(audio)).size()); }, 60);
}
BENCHMARK(BM_DetectorProcess60s)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_SegmentationChunk(benchmark::State& state) {
    Network& n = segmentation();
    const korvane::SegmentationProcessor processor;
    const auto audio = speechLike(chunkSamples);
    alternate(
        state, [&] { n.floor.run(); },
        [&] { benchmark::DoNotOptimize(processor.getSegments(audio, *n.model, chunkSamples).segments.size()); }, 10);
}
BENCHMARK(BM_SegmentationChunk)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_EmbeddingChunk(benchmark::State& state) {
    Network& n = embedding();
    const korvane::EmbeddingExtractor extractor(n.model);
    const auto audio = speechLike(chunkSamples);
    const std::vector<std::vector<float>> masks{std::vector<float>(segmentFrames, 1.0f)};
    alternate(
        state, [&] { n.floor.run(); }, [&] { benchmark::DoNotOptimize(extractor.getEmbeddings(audio, masks, 0).size()); }, 10);
}
BENCHMARK(BM_EmbeddingChunk)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Forwards to `model`, counting the calls.
std::shared_ptr<const ml::Model> counting(const std::shared_ptr<ml::Model>& model, std::atomic<std::size_t>& calls) {
    return std::make_shared<ml::FunctionModel>(model->description(), [model, &calls](const ml::FeatureProvider& input, ml::ModelState*) {
        ++calls;
        return model->predict(input);
    });
}

void BM_Diarization60s(benchmark::State& state) {
    Network &seg = segmentation(), &emb = embedding();
    std::atomic<std::size_t> segmentationCalls = 0, embeddingCalls = 0;
    korvane::DiarizerManager manager;
    korvane::DiarizerModels models;
    models.segmentationModel = counting(seg.model, segmentationCalls);
    models.embeddingModel = counting(emb.model, embeddingCalls);
    manager.initialize(models);
    const auto audio = speechLike(60 * sampleRate);
    std::size_t segmentationRuns = 0, embeddingRuns = 0;
    alternate(
        state,
        [&] {
            seg.floor.run(segmentationRuns);
            emb.floor.run(embeddingRuns);
        },
        [&] {
            segmentationCalls = 0;
            embeddingCalls = 0;
            benchmark::DoNotOptimize(manager.performCompleteDiarization(audio).segments.size());
            segmentationRuns = segmentationCalls;
            embeddingRuns = embeddingCalls;
        },
        60);
    state.counters["segmentation_calls"] = static_cast<double>(segmentationRuns);
    state.counters["embedding_calls"] = static_cast<double>(embeddingRuns);
}
BENCHMARK(BM_Diarization60s)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
