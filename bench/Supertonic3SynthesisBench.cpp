// Supertonic3Synthesizer::infer of one chunk whose predicted duration is 10 s at 44100 Hz (a
// latent of 144 frames of 144 channels, 8 vector-estimator steps), through the model store over
// four stand-in bundles of a plausible real size with random weights, against the floor of the
// same matrix products done directly with the runtime's GEMM on packed weights (the vector
// estimator's eight times), on the same thread count.
//
// - text encoder: 128 ids into a 512 × 256 table, six ConvNeXt blocks of 256 channels (depthwise
//   kernel 5, pointwise 256 → 1,024 → 256), the voice's style added through a projection;
// - duration predictor: a 512 × 64 table, three ConvNeXt blocks of 64 channels (→ 256), a head
//   over the mean and the style (it answers 10 s whatever the weights);
// - vector estimator: a projection of the latent to 512, the style and the step added, four
//   blocks of a ConvNeXt layer (depthwise kernel 5, 512 → 2,048 → 512) and a 4-head
//   cross-attention to the text (keys and values projected from 256), a projection back to 144;
// - vocoder: the latent unfolded to 24 channels × 864 frames, a kernel-7 convolution to 512, six
//   ConvNeXt blocks (depthwise kernel 7, 512 → 1,536 → 512), and a transposed convolution of
//   kernel and stride 512 to 442,368 samples.
//
// The counters are the medians in milliseconds, the median of the ratios and the real-time
// factor; the argument is the compute thread budget. BM_EncodeChunk and BM_ChunkText time the text
// front end: one 107-character chunk normalised and encoded, and the chunker over 20 of them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"
#include "korvane/tts/supertonic3/Supertonic3Synthesizer.h"
#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "platform/ml/Model.h"

namespace {

using namespace benchsupport;

constexpr int positions = 128, vocabulary = 512, frames = 144, channels = 144, samples = frames * 3072;

class BlockWriter : public ConformerWriter {
public:
    BlockWriter(testsupport::TinyBundle& bundle, GemmFloor& floor) : ConformerWriter(bundle, floor, 0, 1, 0) {}

    // [1, C, L] to [1, L, C] and back.
    Node channelsLast(const Node& x) { return transpose(x, {0, 2, 1}); }

    // Depthwise convolution over [1, C, L], then layer norm and a pointwise expansion over
    // [1, L, C], on a residual path.
    Node convNext(const Node& x, int kernel, int expansion) {
        const int c = x.shape[1];
        const Node spread = channelsLast(depthwise(x, {kernel}, 1, kernel / 2));
        const Node h = linear(unary("gelu", linear(layerNorm(spread), expansion)), c);
        return binary("add", x, channelsLast(h));
    }

    Node embedded(int width) {
        return op({1, positions, width}, "gather(x = " + weight({vocabulary, width}, 0.1f) + ", indices = text_ids, axis = int32(0))");
    }

    // The style's mean row projected to `width`: [1, 1, width].
    Node styleProjection(const std::string& style, int width) { return linear(reduce("reduce_mean", {style, {1, 50, 256}}, 1), width); }
};

std::string textInputs() {
    return "tensor<int32, [1, 128]> text_ids, tensor<fp32, [1, 1, 128]> text_mask, ";
}

testsupport::TinyBundle textEncoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("TextEncoder");
    BlockWriter w(bundle, floor);
    const Node styled = w.binary("add", w.embedded(256), w.styleProjection("style_ttl", 256));
    Node x = w.channelsLast(styled);
    for (int i = 0; i < 6; ++i) x = w.convNext(x, 5, 1024);
    w.op(x.shape, "mul(x = " + x.name + ", y = text_mask)", "text_emb");
    bundle.main(textInputs() + "tensor<fp32, [1, 50, 256]> style_ttl", w.body(), "text_emb");
    return bundle;
}

testsupport::TinyBundle durationPredictor(GemmFloor& floor) {
    testsupport::TinyBundle bundle("DurationPredictor");
    BlockWriter w(bundle, floor);
    Node x = w.channelsLast(w.embedded(64));
    for (int i = 0; i < 3; ++i) x = w.convNext(x, 5, 256);
    const Node pooled = w.reshape(w.reduce("reduce_mean", x, 2), {1, 1, 64});
    const Node style = w.reshape({"style_dp", {1, 8, 16}}, {1, 1, 128});
    const Node joined = w.op({1, 1, 192}, "concat(values = (" + pooled.name + ", " + style.name + "), axis = int32(2))");
    const Node head = w.reshape(w.linear(joined, 1), {1});
    // Ten seconds whatever the weights: the benchmark's fixed length.
    w.op({1}, "add(x = " + w.op({1}, "mul(x = " + head.name + ", y = fp32(0))").name + ", y = fp32(10))", "duration");
    bundle.main(textInputs() + "tensor<fp32, [1, 8, 16]> style_dp", w.body(), "duration");
    return bundle;
}

testsupport::TinyBundle vectorEstimator(GemmFloor& floor) {
    testsupport::TinyBundle bundle("VectorEstimator");
    BlockWriter w(bundle, floor);
    constexpr int width = 512, heads = 4, headWidth = 128;
    const Node step = w.reshape(w.op({1}, "real_div(x = current_step, y = total_step)"), {1, 1, 1});
    const Node stepEmbedding = w.binary("mul", step, {w.weight({1, 1, width}, 1.0f), {1, 1, width}});
    Node h = w.linear(w.channelsLast({"noisy_latent", {1, channels, frames}}), width);
    h = w.binary("add", w.binary("add", h, w.styleProjection("style_ttl", width)), stepEmbedding);
    const Node text = w.channelsLast({"text_emb", {1, 256, positions}});
    auto split = [&](const Node& y, int length) { return w.transpose(w.reshape(y, {1, length, heads, headWidth}), {0, 2, 1, 3}); };
    const Node k = split(w.linear(text, width), positions), v = split(w.linear(text, width), positions);
    const Node mask = w.reshape(w.scalarAdd(w.op({1, 1, positions}, "mul(x = text_mask, y = fp32(1e4))"), "-1e4"), {1, 1, 1, positions});
    for (int block = 0; block < 4; ++block) {
        h = w.channelsLast(w.convNext(w.channelsLast(h), 5, 2048));
        const Node q = split(w.linear(h, width), frames);
        const Node scores = w.matmul({1, heads, frames, positions}, q, k, true, frames, positions, headWidth, heads);
        const Node p = w.unary("softmax", w.binary("add", w.op(scores.shape, "mul(x = " + scores.name + ", y = fp32(0.0883883))"), mask),
                               ", axis = int32(-1)");
        const Node context = w.matmul({1, heads, frames, headWidth}, p, v, false, frames, headWidth, positions, heads);
        h = w.binary("add", h, w.linear(w.reshape(w.transpose(context, {0, 2, 1, 3}), {1, frames, width}), width));
    }
    const Node velocity = w.binary("mul", w.channelsLast(w.linear(h, channels)), {"latent_mask", {1, 1, frames}});
    w.op({1, channels, frames}, "add(x = noisy_latent, y = " + velocity.name + ")", "denoised_latent");
    bundle.main(
        "tensor<fp32, [1, 144, 144]> noisy_latent, tensor<fp32, [1, 256, 128]> text_emb, tensor<fp32, [1, 50, 256]> style_ttl, "
        "tensor<fp32, [1, 1, 144]> latent_mask, tensor<fp32, [1, 1, 128]> text_mask, tensor<fp32, [1]> current_step, "
        "tensor<fp32, [1]> total_step",
        w.body(), "denoised_latent");
    return bundle;
}

testsupport::TinyBundle vocoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("Vocoder");
    BlockWriter w(bundle, floor);
    const Node unfolded =
        w.reshape(w.transpose(w.reshape({"latent", {1, channels, frames}}, {1, 24, 6, frames}), {0, 1, 3, 2}), {1, 24, 6 * frames});
    Node x = w.conv(unfolded, 512, {7}, {1}, 3, false);
    for (int i = 0; i < 6; ++i) x = w.convNext(x, 7, 1536);
    w.reshape(w.convTranspose(x, 1, 512, 512, 0), {1, samples}, "wav");
    bundle.main("tensor<fp32, [1, 144, 144]> latent", w.body(), "wav");
    return bundle;
}

struct Bench {
    testsupport::TemporaryDirectory folder{"ravik-bench-supertonic3"};
    GemmFloor once, perStep;
    std::shared_ptr<korvane::Supertonic3ModelStore> store;
    std::unique_ptr<korvane::Supertonic3Synthesizer> synthesizer;
    korvane::Supertonic3VoiceStyle style;
};

Bench& bench() {
    static const std::unique_ptr<Bench> b = [] {
        auto made = std::make_unique<Bench>();
        Bench& built = *made;
        const std::filesystem::path repo = built.folder.path() / "supertonic-3";
        textEncoder(built.once).writeTo(repo);
        durationPredictor(built.once).writeTo(repo);
        vectorEstimator(built.perStep).writeTo(repo);
        vocoder(built.once).writeTo(repo);
        std::ofstream(repo / "tts.json") << korvane::Supertonic3Config::defaults().encode();
        std::ofstream(repo / "unicode_indexer.json") << "[]";
        built.store = std::make_shared<korvane::Supertonic3ModelStore>(built.folder.path(), platform::ml::ComputeUnits::cpuOnly);
        built.store->loadIfNeeded();
        std::vector<std::int64_t> indexer(0x3000);
        for (std::size_t i = 0; i < indexer.size(); ++i) indexer[i] = static_cast<std::int64_t>(i % vocabulary);
        built.synthesizer =
            std::make_unique<korvane::Supertonic3Synthesizer>(built.store, korvane::Supertonic3UnicodeProcessor(std::move(indexer)));
        built.style = {"bench", randomValues(50 * 256, 5, 0.3f), {1, 50, 256}, randomValues(8 * 16, 6, 0.3f), {1, 8, 16}};
        return made;
    }();
    return *b;
}

const std::string chunkText = "The quick brown fox jumps over the lazy dog while the orchestra tunes up, and everyone waits for the music.";

void BM_Synthesize10Seconds(benchmark::State& state) {
    Bench& b = bench();
    std::size_t produced = 0;
    alternate(
        state,
        [&] {
            b.once.run();
            b.perStep.run(8);
        },
        [&] {
            const auto result = b.synthesizer->infer(chunkText, "en", b.style, 8, 1.0f);
            benchmark::DoNotOptimize(result.samples.data());
            produced = result.samples.size();
        },
        static_cast<double>(produced == 0 ? 441000 : produced) / 44100.0);
    state.counters["samples"] = static_cast<double>(produced);
}
BENCHMARK(BM_Synthesize10Seconds)->ArgName("threads")->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The front end of one chunk: normalised, tagged and encoded into 128 ids.
void BM_EncodeChunk(benchmark::State& state) {
    const korvane::Supertonic3UnicodeProcessor processor(std::vector<std::int64_t>(0x3000, 1));
    for (auto _ : state) benchmark::DoNotOptimize(processor.encode({chunkText}, {"en"}).ids.data());
}
BENCHMARK(BM_EncodeChunk)->Unit(benchmark::kMicrosecond);

// The chunker over a text of 20 such chunks.
void BM_ChunkText(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += chunkText + " ";
    std::size_t chunks = 0;
    for (auto _ : state) chunks = korvane::Supertonic3TextChunker::chunk(text, 110).size();
    state.counters["chunks"] = static_cast<double>(chunks);
}
BENCHMARK(BM_ChunkText)->Unit(benchmark::kMicrosecond);

}  // namespace
