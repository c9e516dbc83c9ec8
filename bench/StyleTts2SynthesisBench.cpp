// StyleTTS2Synthesizer::synthesize through eight stage programs of the real size with random
// weights, against the floor of the same matrix products done directly with the runtime's GEMM
// on packed weights (the two alignment products of the glue included), on the same thread count.
// 100 tokens padded to the 128-token bucket, 8 frames each: 800 frames, 10 s of speech at 24 kHz,
// in the style of a 3 s reference (241 mel frames).
//
// - text encoder: an embedding of 512, three 512-channel convolutions of kernel 5 and a
//   bidirectional 2×256 LSTM;
// - BERT: 12 transformer layers of width 768 (12 heads, feed-forward 2,048) over the 128 padded
//   tokens, and the 512-wide projection of the duration encoder's input;
// - reference encoder: two branches (acoustic, prosodic) of five 2-D convolutions from 64 to 512
//   channels, four of stride 2, pooled and projected to 128 each;
// - diffusion sampler: five steps of a 3-layer transformer of width 512 (8 heads, feed-forward
//   1,024) over the noisy style and the 128 BERT features;
// - duration predictor: three bidirectional 2×256 LSTMs on the style-extended 640-wide features,
//   a fourth for the 50-class duration logits (set to 8 frames a token);
// - F0 / harmonic source: a bidirectional LSTM, F0 and N branches of three style-conditioned
//   residual blocks (512, then 256 with ×2 upsampling), and a 9-harmonic source at the sample rate;
// - decoder pre: residual blocks of 1,024 channels on the aligned text features and the curves,
//   the last to 512 channels with ×2 upsampling;
// - decoder upsample: transposed convolutions ×5 to 256 and ×6 to 128 channels, each with
//   residual blocks of kernels 3, 7 and 11 and dilations 1, 3 and 5 and a branch from the
//   harmonic source's 20-point analysis, then the inverse 20-point transform with hop 5: 300
//   samples a frame.
//
// The counters are the medians in milliseconds, the median of the ratios, the real-time factor
// and the parameters of each stage in millions; the argument is the compute thread budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "StyledStageWriter.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Synthesizer.h"
#include "platform/ml/Model.h"

namespace {

using namespace benchsupport;

constexpr int tokens = 100, padded = 128, framesPerToken = 8, frames = tokens * framesPerToken, referenceFrames = 241;
constexpr int vocabulary = 178, styleWidth = 128, durationClasses = 50;
constexpr int samples = frames * 300, curve = 2 * frames, samplesPerCurve = samples / curve;

// A transformer layer's weights, which the sampler's steps share.
struct Layer {
    int width, heads, ffn;
    std::map<std::string, std::string> weights;
};

Layer makeLayer(StageWriter& w, int width, int heads, int ffn) {
    Layer layer{width, heads, ffn, {}};
    const auto add = [&](const std::string& name, int out, int in) {
        layer.weights[name] = w.weight({out, in}, std::sqrt(3.0f / static_cast<float>(in)));
        layer.weights[name + "b"] = w.weight({out}, 0.01f);
    };
    for (const char* name : {"q", "k", "v", "o"}) add(name, width, width);
    add("up", ffn, width);
    add("down", width, ffn);
    for (const char* name : {"n1", "n2"}) {
        layer.weights[std::string(name) + "g"] = w.constant({width}, std::vector<float>(static_cast<std::size_t>(width), 1.0f));
        layer.weights[std::string(name) + "b"] = w.weight({width}, 0.01f);
    }
    return layer;
}

// A projection through named weights; the floor gets its product at every use.
Node project(StageWriter& w, const Node& x, const std::string& weight, const std::string& bias, int out, int in) {
    std::vector<int> shape = x.shape;
    const auto rows = static_cast<std::size_t>(x.shape.size() == 3 ? x.shape[1] : x.shape[0]);
    shape.back() = out;
    w.floor().add(rows, static_cast<std::size_t>(out), static_cast<std::size_t>(in));
    return w.op(shape, "linear(x = " + x.name + ", weight = " + weight + ", bias = " + bias + ")");
}

// Post-norm self-attention and feed-forward over [1, n, width]; `mask` is added to the scores.
Node applyLayer(StageWriter& w, const Layer& layer, Node h, const std::string& mask) {
    const int n = h.shape[1], headWidth = layer.width / layer.heads;
    auto weights = layer.weights;
    auto linear = [&](const Node& x, const std::string& name, int out, int in) {
        return project(w, x, weights[name], weights[name + "b"], out, in);
    };
    auto split = [&](const Node& x) { return w.transpose(w.reshape(x, {1, n, layer.heads, headWidth}), {0, 2, 1, 3}); };
    auto norm = [&](const Node& x, const std::string& name) {
        return w.op(x.shape, "layer_norm(x = " + x.name + ", axes = " + ints({-1}) + ", gamma = " + weights[name + "g"] +
                                 ", beta = " + weights[name + "b"] + ", epsilon = fp32(0x1.0c6f7ap-20))");
    };
    const Node q = split(linear(h, "q", layer.width, layer.width)), k = split(linear(h, "k", layer.width, layer.width)),
               v = split(linear(h, "v", layer.width, layer.width));
    Node scores = w.matmul({1, layer.heads, n, n}, q, k, true, static_cast<std::size_t>(n), static_cast<std::size_t>(n),
                           static_cast<std::size_t>(headWidth), static_cast<std::size_t>(layer.heads));
    scores = w.op(scores.shape, "mul(x = " + scores.name + ", y = fp32(" + std::to_string(1.0 / std::sqrt(headWidth)) + "))");
    if (!mask.empty()) scores = w.binary("add", scores, {mask, {1, 1, 1, n}});
    const Node p = w.unary("softmax", scores, ", axis = int32(-1)");
    const Node context = w.matmul({1, layer.heads, n, headWidth}, p, v, false, static_cast<std::size_t>(n),
                                  static_cast<std::size_t>(headWidth), static_cast<std::size_t>(n), static_cast<std::size_t>(layer.heads));
    const Node merged = w.reshape(w.transpose(context, {0, 2, 1, 3}), {1, n, layer.width});
    h = norm(w.binary("add", h, linear(merged, "o", layer.width, layer.width)), "n1");
    const Node up = w.unary("gelu", linear(h, "up", layer.ffn, layer.width));
    return norm(w.binary("add", h, linear(up, "down", layer.width, layer.ffn)), "n2");
}

Node named(StageWriter& w, const Node& x, const std::string& name) {
    return w.op(x.shape, "identity(x = " + x.name + ")", name);
}

testsupport::TinyBundle textEncoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("text_encoder_fp16");
    StageWriter w(bundle, floor);
    const Node encoded = w.encodeText("tokens", tokens, vocabulary);
    w.op({1, 512, tokens}, "transpose(x = " + encoded.name + ", perm = " + ints({1, 2, 0}) + ")", "text_features");
    bundle.main("tensor<int32, [1, 100]> tokens, tensor<int32, [1]> input_lengths, tensor<fp32, [1, 100]> text_mask", w.body(),
                "text_features");
    return bundle;
}

testsupport::TinyBundle bert(GemmFloor& floor) {
    testsupport::TinyBundle bundle("bert_fp16_t128");
    StageWriter w(bundle, floor);
    Node h = w.op({1, padded, 768}, "gather(x = " + w.weight({vocabulary, 768}, 0.1f) + ", indices = tokens, axis = int32(0))");
    const Node mask =
        w.reshape(w.scalarAdd(w.op({1, padded}, "mul(x = " + w.cast("attention_mask", {1, padded}).name + ", y = fp32(1e4))"), "-1e4"),
                  {1, 1, 1, padded});
    for (int i = 0; i < 12; ++i) h = applyLayer(w, makeLayer(w, 768, 12, 2048), h, mask.name);
    named(w, h, "bert_dur");
    w.op({1, 512, padded}, "transpose(x = " + w.linear(h, 512).name + ", perm = " + ints({0, 2, 1}) + ")", "d_en");
    bundle.main("tensor<int32, [1, 128]> tokens, tensor<int32, [1, 128]> attention_mask", w.body(), "bert_dur, d_en");
    return bundle;
}

testsupport::TinyBundle refEncoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("ref_encoder_fp16");
    StageWriter w(bundle, floor);
    const Node mel{"mel", {1, 1, 80, referenceFrames}};
    std::vector<std::string> halves;
    for (int branch = 0; branch < 2; ++branch) {
        Node x = w.conv(mel, 64, {3, 3}, {1, 1}, 1, true);
        for (int channels : {128, 256, 512, 512}) x = w.conv(x, channels, {3, 3}, {2, 2}, 1, true);
        const Node pooled = w.reshape(w.reduce("reduce_mean", w.reduce("reduce_mean", x, 3), 2), {1, 512});
        halves.push_back(w.linear(pooled, styleWidth).name);
    }
    w.op({1, 256}, "concat(values = (" + halves[0] + ", " + halves[1] + "), axis = int32(1))", "ref_s");
    bundle.main("tensor<fp32, [1, 1, 80, 241]> mel", w.body(), "ref_s");
    return bundle;
}

testsupport::TinyBundle sampler(GemmFloor& floor) {
    testsupport::TinyBundle bundle("fused_diffusion_sampler_fp16_t128");
    StageWriter w(bundle, floor);
    const Node context = w.linear({"embedding", {1, padded, 768}}, 512);
    std::vector<Layer> layers;
    for (int i = 0; i < 3; ++i) layers.push_back(makeLayer(w, 512, 8, 1024));
    const std::string inWeight = w.weight({512, 512}, 0.07f), inBias = w.weight({512}, 0.01f);
    const std::string outWeight = w.weight({256, 512}, 0.07f), outBias = w.weight({256}, 0.01f);
    Node x = w.reshape({"noise_init", {1, 1, 256}}, {1, 256});
    for (int step = 0; step < 5; ++step) {
        const Node joined = w.op({1, 512}, "concat(values = (" + x.name + ", features), axis = int32(1))");
        const Node token = w.reshape(project(w, joined, inWeight, inBias, 512, 512), {1, 1, 512});
        Node sequence = w.op({1, padded + 1, 512}, "concat(values = (" + token.name + ", " + context.name + "), axis = int32(1))");
        for (const auto& layer : layers) sequence = applyLayer(w, layer, sequence, {});
        const Node first = w.reshape(w.op({1, 1, 512}, "slice_by_index(x = " + sequence.name + ", begin = " + ints({0, 0, 0}) +
                                                           ", end = " + ints({1, 1, 512}) + ")"),
                                     {1, 512});
        x = w.binary("add", x, project(w, first, outWeight, outBias, 256, 512));
        if (step < 4) {
            const Node aux = w.op({1, 1, 1, 256}, "slice_by_index(x = noises_aux, begin = " + ints({step, 0, 0, 0}) +
                                                      ", end = " + ints({step + 1, 1, 1, 256}) + ")");
            x = w.binary("add", x, w.op({1, 256}, "mul(x = " + w.reshape(aux, {1, 256}).name + ", y = fp32(0.1))"));
        }
    }
    named(w, x, "style_pred");
    bundle.main(
        "tensor<fp32, [1, 1, 256]> noise_init, tensor<fp32, [4, 1, 1, 256]> noises_aux, tensor<fp32, [1, 128, 768]> embedding, "
        "tensor<fp32, [1, 256]> features",
        w.body(), "style_pred");
    return bundle;
}

testsupport::TinyBundle durationPredictor(GemmFloor& floor) {
    testsupport::TinyBundle bundle("duration_predictor_fp16");
    StageWriter w(bundle, floor);
    const Node x =
        w.styledRecurrentStack(w.transpose({"d_en", {1, 512, tokens}}, {2, 0, 1}), w.reshape({"s", {1, styleWidth}}, {1, 1, styleWidth}));
    w.op({1, tokens, 512 + styleWidth}, "transpose(x = " + x.name + ", perm = " + ints({1, 0, 2}) + ")", "d");
    // Logits whose sigmoids sum to 8 per token, whatever the network computes.
    std::vector<float> bias(durationClasses, -20.0f);
    std::fill_n(bias.begin(), framesPerToken, 20.0f);
    const Node raw = w.transpose(w.linear(w.bidirectional(x), durationClasses), {1, 0, 2});
    const Node silenced = w.op(raw.shape, "mul(x = " + raw.name + ", y = fp32(0))");
    w.op(raw.shape, "add(x = " + silenced.name + ", y = " + w.constant({durationClasses}, bias) + ")", "logits");
    bundle.main("tensor<fp32, [1, 512, 100]> d_en, tensor<fp32, [1, 128]> s, tensor<fp32, [1, 100]> text_mask", w.body(), "d, logits");
    return bundle;
}

testsupport::TinyBundle f0nHarSource(GemmFloor& floor) {
    testsupport::TinyBundle bundle("fused_f0n_har_source");
    StageWriter w(bundle, floor);
    const Node style{"s", {1, styleWidth}};
    const Node en{"en", {1, 512 + styleWidth, frames}};
    const Node shared = w.prosodyFeatures(en);
    std::map<std::string, Node> curves;
    for (const char* name : {"F0_pred", "N_pred"}) curves[name] = named(w, w.predictCurve(shared, style), name);
    named(w, w.harmonicSource(curves["F0_pred"], samplesPerCurve), "har_source");
    bundle.main("tensor<fp32, [1, 640, 800]> en, tensor<fp32, [1, 128]> s", w.body(), "F0_pred, N_pred, har_source");
    return bundle;
}

testsupport::TinyBundle decoderPre(GemmFloor& floor) {
    testsupport::TinyBundle bundle("decoder_pre_fp16");
    StageWriter w(bundle, floor);
    const Node style{"ref", {1, styleWidth}};
    named(w, w.decode({"asr", {1, 512, frames}}, {"f0_pred", {1, curve}}, {"n_pred", {1, curve}}, style), "x_pre");
    bundle.main(
        "tensor<fp32, [1, 512, 800]> asr, tensor<fp32, [1, 1600]> f0_pred, tensor<fp32, [1, 1600]> n_pred, tensor<fp32, [1, 128]> ref",
        w.body(), "x_pre");
    return bundle;
}

testsupport::TinyBundle decoderUpsample(GemmFloor& floor) {
    testsupport::TinyBundle bundle("decoder_upsample_fp16");
    StageWriter w(bundle, floor);
    const Node style{"ref", {1, styleWidth}};
    const auto [source0, source1] = w.sourceBranches({"har_source", {1, 1, samples}}, style);
    w.inverseTransform(w.upsample({"x_pre", {1, 512, curve}}, 11, 5, 3, source0, source1, style), "audio");
    bundle.main("tensor<fp32, [1, 512, 1600]> x_pre, tensor<fp32, [1, 128]> ref, tensor<fp32, [1, 1, 240000]> har_source", w.body(),
                "audio");
    return bundle;
}

struct Stages {
    GemmFloor floor;
    std::map<std::string, std::shared_ptr<platform::ml::Model>, std::less<>> models;
    std::map<std::string, double> parameters;
};

Stages& stages() {
    static Stages s = [] {
        Stages built;
        const std::pair<const char*, testsupport::TinyBundle (*)(GemmFloor&)> writers[] = {
            {"text_encoder", textEncoder},
            {"bert", bert},
            {"ref_encoder", refEncoder},
            {"fused_diffusion_sampler", sampler},
            {"duration_predictor", durationPredictor},
            {"fused_f0n_har_source", f0nHarSource},
            {"decoder_pre", decoderPre},
            {"decoder_upsample", decoderUpsample},
        };
        for (const auto& [stage, write] : writers) {
            const auto bundle = write(built.floor);
            built.parameters[stage] = static_cast<double>(bundle.blobs().bytes().size()) / 4e6;
            built.models[stage] = load(bundle);
        }
        // The glue's two products through the alignment: en [640 × N] and asr [512 × N] by [N × T].
        built.floor.add(512 + styleWidth, frames, tokens);
        built.floor.add(512, frames, tokens);
        return built;
    }();
    return s;
}

void BM_Synthesize800Frames(benchmark::State& state) {
    Stages& s = stages();
    std::vector<std::int32_t> ids(tokens);
    for (int i = 0; i < tokens; ++i) ids[static_cast<std::size_t>(i)] = i == 0 ? 0 : 1 + (i * 37) % (vocabulary - 1);
    const auto mel = randomValues(80 * referenceFrames, 5, 1.0f);
    korvane::StyleTTS2Synthesizer::Dependencies dependencies;
    dependencies.stageModel = [&s](std::string_view stage, const auto&) { return s.models.find(stage)->second; };
    // The store only places the tokens in their bucket here; the models come from the lookup.
    const korvane::StyleTTS2Synthesizer synthesizer(
        std::make_shared<korvane::StyleTTS2ModelStore>(std::nullopt, platform::ml::ComputeUnits::cpuOnly), dependencies);
    std::size_t produced = 0;
    alternate(
        state, [&] { s.floor.run(); },
        [&] {
            const auto audio = synthesizer.synthesize(ids, {.referenceMel = mel, .referenceMelFrames = referenceFrames}, 0.3f, 0.7f, 7);
            benchmark::DoNotOptimize(audio.data());
            produced = audio.size();
        },
        static_cast<double>(samples) / 24000.0);
    state.counters["samples"] = static_cast<double>(produced);
    for (const auto& [stage, millions] : s.parameters) state.counters[stage + "_M"] = millions;
}
BENCHMARK(BM_Synthesize800Frames)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
