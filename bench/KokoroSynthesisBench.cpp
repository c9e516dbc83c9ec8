// KokoroAneSynthesizer::synthesize through seven stage programs of the real size with random
// weights, against the floor of the same matrix products done directly with the runtime's GEMM
// on packed weights, on the same thread count. 100 tokens of four frames each: 400 frames, 10 s
// of speech at 24 kHz.
//
// - albert: 12 passes of one shared 768-wide transformer layer (12 heads, feed-forward 2,048);
// - postAlbert: a projection to 512, three 512-channel convolutions of kernel 5, five
//   bidirectional 2×256 LSTMs (three of the duration encoder, the duration one, the text
//   encoder's) and a 50-way duration head;
// - alignment: the token-to-frame matrix and the two products through it;
// - prosody: a bidirectional LSTM, then F0 and energy branches of three style-conditioned
//   residual convolution blocks (512, then 256 with ×2 upsampling);
// - noise: a 9-harmonic source at the sample rate, its 20-point analysis, then strided
//   convolutions to 256 and 128 channels, each with a residual block of kernels 7 and 11;
// - vocoder: five residual blocks of 1,024 channels, transposed convolutions ×10 to 256 and ×6
//   to 128 channels each followed by residual blocks of kernels 3, 7 and 11 with dilations 1, 3
//   and 5, and an output of 22 channels;
// - tail: the inverse 20-point transform with hop 5, 600 samples per frame.
//
// The counters are the medians in milliseconds, the median of the ratios and the real-time
// factor; the argument is the compute thread budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "StyledStageWriter.h"
#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "platform/ml/Model.h"

namespace {

using namespace benchsupport;
using korvane::KokoroAneStage;

constexpr int tokens = 100, framesPerToken = 4, frames = tokens * framesPerToken, vocabulary = 178, styleWidth = 128;
constexpr int width = 768, heads = 12, headWidth = 64, ffn = 2048;

testsupport::TinyBundle albert(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroAlbert");
    StageWriter w(bundle, floor);
    const Node embedded =
        w.op({1, tokens, 128}, "gather(x = " + w.weight({vocabulary, 128}, 0.1f) + ", indices = input_ids, axis = int32(0))");
    Node h = w.linear(embedded, width);
    const Node mask =
        w.reshape(w.scalarAdd(w.op({1, tokens}, "mul(x = " + w.cast("attention_mask", {1, tokens}).name + ", y = fp32(1e4))"), "-1e4"),
                  {1, 1, 1, tokens});
    // One layer's weights, used by every pass.
    std::map<std::string, std::string> weights;
    for (const char* name : {"q", "k", "v", "o"}) {
        weights[name] = w.weight({width, width}, 0.06f);
        weights[std::string(name) + "b"] = w.weight({width}, 0.01f);
    }
    weights["up"] = w.weight({ffn, width}, 0.06f);
    weights["upb"] = w.weight({ffn}, 0.01f);
    weights["down"] = w.weight({width, ffn}, 0.04f);
    weights["downb"] = w.weight({width}, 0.01f);
    for (const char* name : {"n1", "n2"}) {
        weights[std::string(name) + "g"] = w.constant({width}, std::vector<float>(width, 1.0f));
        weights[std::string(name) + "b"] = w.weight({width}, 0.01f);
    }
    auto project = [&](const Node& x, const std::string& name, int out, int in) {
        w.floor().add(tokens, static_cast<std::size_t>(out), static_cast<std::size_t>(in));
        return w.op({1, tokens, out}, "linear(x = " + x.name + ", weight = " + weights[name] + ", bias = " + weights[name + "b"] + ")");
    };
    auto split = [&](const Node& x) { return w.transpose(w.reshape(x, {1, tokens, heads, headWidth}), {0, 2, 1, 3}); };
    auto norm = [&](const Node& x, const std::string& name) {
        return w.op(x.shape, "layer_norm(x = " + x.name + ", axes = " + ints({-1}) + ", gamma = " + weights[name + "g"] +
                                 ", beta = " + weights[name + "b"] + ", epsilon = fp32(0x1.0c6f7ap-20))");
    };
    for (int pass = 0; pass < 12; ++pass) {
        const Node q = split(project(h, "q", width, width)), k = split(project(h, "k", width, width)),
                   v = split(project(h, "v", width, width));
        const Node scores = w.matmul({1, heads, tokens, tokens}, q, k, true, tokens, tokens, headWidth, heads);
        const Node p = w.unary("softmax", w.binary("add", w.op(scores.shape, "mul(x = " + scores.name + ", y = fp32(0.125))"), mask),
                               ", axis = int32(-1)");
        const Node context = w.matmul({1, heads, tokens, headWidth}, p, v, false, tokens, headWidth, tokens, heads);
        const Node merged = w.reshape(w.transpose(context, {0, 2, 1, 3}), {1, tokens, width});
        h = norm(w.binary("add", h, project(merged, "o", width, width)), "n1");
        const Node up = w.unary("gelu", project(h, "up", ffn, width));
        h = norm(w.binary("add", h, project(up, "down", width, ffn)), "n2");
    }
    w.op({1, tokens, width}, "cast(x = " + h.name + ", dtype = string(\"fp16\"))", "bert_dur", "fp16");
    bundle.main("tensor<int32, [1, 100]> input_ids, tensor<int32, [1, 100]> attention_mask", w.body(), "bert_dur");
    return bundle;
}

testsupport::TinyBundle postAlbert(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroPostAlbert");
    StageWriter w(bundle, floor);
    const Node bert = w.cast("bert_dur", {1, tokens, width});
    const Node style = w.reshape(w.cast("style_s", {1, styleWidth}), {1, 1, styleWidth});
    const Node x = w.styledRecurrentStack(w.transpose(w.linear(bert, 512), {1, 0, 2}), style);  // [tokens, 1, 640]
    w.op({1, tokens, 512 + styleWidth}, "transpose(x = " + x.name + ", perm = " + ints({1, 0, 2}) + ")", "d");
    const Node heads50 = w.unary("sigmoid", w.linear(w.bidirectional(x), 50));
    const Node sum = w.reshape(w.reduce("reduce_sum", heads50, 2), {1, tokens});
    const Node speed = w.cast("speed", {1});
    w.op({1, tokens},
         "add(x = " + w.op({1, tokens}, "mul(x = " + sum.name + ", y = fp32(0))").name +
             ", y = " + w.op({1}, "mul(x = " + speed.name + ", y = fp32(4))").name + ")",
         "duration");
    // Text encoder.
    const Node encoded = w.encodeText("input_ids", tokens, vocabulary);
    w.op({1, 512, tokens}, "transpose(x = " + encoded.name + ", perm = " + ints({1, 2, 0}) + ")", "t_en");
    bundle.main(
        "tensor<fp16, [1, 100, 768]> bert_dur, tensor<int32, [1, 100]> input_ids, tensor<fp16, [1, 128]> style_s, "
        "tensor<fp16, [1]> speed, tensor<int32, [1, 100]> attention_mask",
        w.body(), "duration, d, t_en");
    return bundle;
}

testsupport::TinyBundle alignment(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroAlignment");
    StageWriter w(bundle, floor);
    std::vector<float> upper(tokens * tokens), frameIndices(frames);
    for (int r = 0; r < tokens; ++r) {
        for (int c = 0; c < tokens; ++c) upper[static_cast<std::size_t>(r * tokens + c)] = r <= c ? 1.0f : 0.0f;
    }
    for (int f = 0; f < frames; ++f) frameIndices[static_cast<std::size_t>(f)] = static_cast<float>(f);
    const Node duration = w.cast("pred_dur", {1, tokens});
    const Node ends = w.matmul({1, tokens}, duration, {w.constant({tokens, tokens}, upper), {tokens, tokens}}, false, 1, tokens, tokens);
    const Node starts = w.binary("sub", ends, duration);
    const Node frameRow{w.constant({1, frames}, frameIndices), {1, frames}};
    const Node startColumn = w.reshape(starts, {tokens, 1}), endColumn = w.reshape(ends, {tokens, 1});
    w.statement("tensor<bool, [100, 400]> begun = less_equal(x = " + startColumn.name + ", y = " + frameRow.name + ")");
    w.statement("tensor<bool, [100, 400]> unfinished = less(x = " + frameRow.name + ", y = " + endColumn.name + ")");
    w.statement("tensor<bool, [100, 400]> inside = logical_and(x = begun, y = unfinished)");
    const Node matrix = w.cast("inside", {tokens, frames});
    const Node d = w.transpose(w.cast("d", {1, tokens, 512 + styleWidth}), {0, 2, 1});
    w.floor().add(512 + styleWidth, frames, tokens);
    w.op({1, 512 + styleWidth, frames}, "matmul(x = " + d.name + ", y = " + matrix.name + ")", "en");
    const Node tEn = w.cast("t_en", {1, 512, tokens});
    w.floor().add(512, frames, tokens);
    w.op({1, 512, frames}, "matmul(x = " + tEn.name + ", y = " + matrix.name + ")", "asr");
    bundle.main("tensor<int32, [1, 100]> pred_dur, tensor<fp16, [1, 100, 640]> d, tensor<fp16, [1, 512, 100]> t_en", w.body(), "en, asr");
    return bundle;
}

testsupport::TinyBundle prosody(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroProsody");
    StageWriter w(bundle, floor);
    const Node style = w.cast("style_s", {1, styleWidth});
    const Node en = w.cast("en", {1, 512 + styleWidth, frames});
    const Node shared = w.prosodyFeatures(en);  // [1, 512, frames]
    for (const char* name : {"F0", "N"}) {
        const Node curve = w.predictCurve(shared, style);
        w.op({1, 2 * frames}, "cast(x = " + curve.name + ", dtype = string(\"fp16\"))", name, "fp16");
    }
    bundle.main("tensor<fp16, [1, 640, 400]> en, tensor<fp16, [1, 128]> style_s", w.body(), "F0, N");
    return bundle;
}

constexpr int samples = frames * 600, samplesPerCurve = samples / (2 * frames), analysisFrames = samples / 5;

testsupport::TinyBundle noise(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroNoise");
    StageWriter w(bundle, floor);
    const Node style{"style_timbre", {1, styleWidth}};
    const auto [source0, source1] = w.sourceBranches(w.harmonicSource({"F0_curve", {1, 2 * frames}}, samplesPerCurve), style);
    w.op(source0.shape, "identity(x = " + source0.name + ")", "x_source_0");
    w.op(source1.shape, "identity(x = " + source1.name + ")", "x_source_1");
    bundle.main("tensor<fp32, [1, 800]> F0_curve, tensor<fp32, [1, 128]> style_timbre", w.body(), "x_source_0, x_source_1");
    return bundle;
}

testsupport::TinyBundle vocoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroVocoder");
    StageWriter w(bundle, floor);
    const Node style = w.cast("style_timbre", {1, styleWidth});
    const Node asr = w.cast("asr", {1, 512, frames});
    const Node x = w.decode(asr, w.cast("F0_curve", {1, 2 * frames}), w.cast("N_pred", {1, 2 * frames}), style);  // [1, 512, 800]
    const Node out =
        w.upsample(x, 20, 10, 5, w.cast("x_source_0", {1, 256, 20 * frames}), w.cast("x_source_1", {1, 128, analysisFrames}), style);
    w.op(out.shape, "identity(x = " + out.name + ")", "x_pre");
    bundle.main(
        "tensor<fp16, [1, 512, 400]> asr, tensor<fp16, [1, 800]> F0_curve, tensor<fp16, [1, 800]> N_pred, "
        "tensor<fp16, [1, 256, 8000]> x_source_0, tensor<fp16, [1, 128, 48000]> x_source_1, tensor<fp16, [1, 128]> style_timbre",
        w.body(), "x_pre");
    return bundle;
}

testsupport::TinyBundle tail(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroTail");
    StageWriter w(bundle, floor);
    w.inverseTransform({"x_pre", {1, 22, analysisFrames}}, "audio");  // 240,015 samples before the cut
    bundle.main("tensor<fp32, [1, 22, 48000]> x_pre", w.body(), "audio");
    return bundle;
}

struct Stages {
    GemmFloor floor;
    std::map<KokoroAneStage, std::shared_ptr<platform::ml::Model>> models;
    std::size_t weightBytes = 0;
};

Stages& stages() {
    static Stages s = [] {
        Stages built;
        const std::pair<KokoroAneStage, testsupport::TinyBundle (*)(GemmFloor&)> writers[] = {
            {KokoroAneStage::albert, albert},   {KokoroAneStage::postAlbert, postAlbert}, {KokoroAneStage::alignment, alignment},
            {KokoroAneStage::prosody, prosody}, {KokoroAneStage::noise, noise},           {KokoroAneStage::vocoder, vocoder},
            {KokoroAneStage::tail, tail}};
        for (const auto& [stage, write] : writers) {
            const auto bundle = write(built.floor);
            built.weightBytes += bundle.blobs().bytes().size();
            built.models[stage] = load(bundle);
        }
        return built;
    }();
    return s;
}

void BM_Synthesize400Frames(benchmark::State& state) {
    Stages& s = stages();
    std::vector<std::int32_t> ids(tokens);
    for (int i = 0; i < tokens; ++i) ids[static_cast<std::size_t>(i)] = i == 0 || i == tokens - 1 ? 0 : 1 + (i * 37) % (vocabulary - 1);
    const auto styleS = randomValues(styleWidth, 3, 0.3f), styleTimbre = randomValues(styleWidth, 4, 0.3f);
    const korvane::KokoroAneSynthesizer::ModelLookup lookup = [&s](KokoroAneStage stage) { return s.models.at(stage); };
    std::size_t produced = 0;
    alternate(
        state, [&] { s.floor.run(); },
        [&] {
            const auto result = korvane::KokoroAneSynthesizer::synthesize(ids, styleS, styleTimbre, 1.0f, lookup);
            benchmark::DoNotOptimize(result.samples.data());
            produced = result.samples.size();
        },
        static_cast<double>(samples) / 24000.0);
    state.counters["samples"] = static_cast<double>(produced);
    state.counters["weights_M"] = static_cast<double>(s.weightBytes) / 4e6;
}
BENCHMARK(BM_Synthesize400Frames)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
