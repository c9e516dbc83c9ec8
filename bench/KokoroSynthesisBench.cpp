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
#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/kokoro/KokoroAneSynthesizer.h"
#include "platform/ml/Model.h"

namespace {

using namespace benchsupport;
using korvane::KokoroAneStage;

constexpr int tokens = 100, framesPerToken = 4, frames = tokens * framesPerToken, vocabulary = 178, styleWidth = 128;
constexpr int width = 768, heads = 12, headWidth = 64, ffn = 2048;

// Stage programs writing into one floor.
class StageWriter : public NetworkWriter {
public:
    using NetworkWriter::NetworkWriter;

    Node slice2(const Node& x, int from, int to) {
        return op({x.shape[0], to - from},
                  "slice_by_index(x = " + x.name + ", begin = " + ints({0, from}) + ", end = " + ints({x.shape[0], to}) + ")");
    }

    Node cast(const std::string& name, const std::vector<int>& shape, const std::string& type = "fp32") {
        return op(shape, "cast(x = " + name + ", dtype = string(\"" + type + "\"))");
    }

    // Instance norm scaled and shifted by projections of the style.
    Node adain(const Node& x, const Node& style) {
        const int c = x.shape[1];
        const Node h = linear(style, 2 * c);
        const Node gamma = reshape(scalarAdd(slice2(h, 0, c), "1"), {1, c, 1}), beta = reshape(slice2(h, c, 2 * c), {1, c, 1});
        return binary("add", binary("mul", instanceNorm(x), gamma), beta);
    }

    // Each step repeated: [1, C, L] to [1, C, 2L].
    Node upsample2(const Node& x) {
        const int c = x.shape[1], l = x.shape[2];
        const Node tiled = op({1, c, l, 2}, "tile(x = " + reshape(x, {1, c, l, 1}).name + ", reps = " + ints({1, 1, 1, 2}) + ")");
        return reshape(tiled, {1, c, 2 * l});
    }

    Node styledBlock(const Node& x, int out, const Node& style, bool upsample) {
        Node h = unary("relu", adain(x, style));
        if (upsample) h = upsample2(h);
        h = conv(h, out, {3}, {1}, 1, false);
        h = conv(unary("relu", adain(h, style)), out, {3}, {1}, 1, false);
        Node shortcut = upsample ? upsample2(x) : x;
        if (x.shape[1] != out) shortcut = conv(shortcut, out, {1}, {1}, 0, false);
        return binary("add", h, shortcut);
    }

    // Three dilated convolutions of one kernel, each followed by a plain one, on residual paths.
    Node dilatedBlock(Node x, int kernel, const Node& style) {
        const int c = x.shape[1];
        for (int dilation : {1, 3, 5}) {
            Node h = conv(unary("relu", adain(x, style)), c, {kernel}, {1}, dilation * (kernel - 1) / 2, false, dilation);
            h = conv(unary("relu", adain(h, style)), c, {kernel}, {1}, (kernel - 1) / 2, false);
            x = binary("add", x, h);
        }
        return x;
    }

    Node averagedBlocks(const Node& x, const Node& style) {
        const Node sum = binary("add", binary("add", dilatedBlock(x, 3, style), dilatedBlock(x, 7, style)), dilatedBlock(x, 11, style));
        return op(sum.shape, "mul(x = " + sum.name + ", y = fp32(0x1.555556p-2))");
    }

    // A bidirectional 2×256 LSTM over [steps, 1, inputs] from zero states.
    Node bidirectional(const Node& x) {
        if (zeros_.empty()) zeros_ = constant({1, 1, 512}, std::vector<float>(512, 0.0f));
        return lstm(x, 256, true, zeros_, zeros_).y;
    }

private:
    std::string zeros_;
};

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
    const Node styleSteps = w.op({tokens, 1, styleWidth}, "tile(x = " + style.name + ", reps = " + ints({tokens, 1, 1}) + ")");
    Node x = w.transpose(w.linear(bert, 512), {1, 0, 2});  // [tokens, 1, 512]
    auto withStyle = [&](const Node& y) {
        return w.op({tokens, 1, 512 + styleWidth}, "concat(values = (" + y.name + ", " + styleSteps.name + "), axis = int32(2))");
    };
    for (int layer = 0; layer < 3; ++layer) x = w.bidirectional(withStyle(x));
    x = withStyle(x);
    w.op({1, tokens, 512 + styleWidth}, "transpose(x = " + x.name + ", perm = " + ints({1, 0, 2}) + ")", "d");
    const Node heads50 = w.unary("sigmoid", w.linear(w.bidirectional(x), 50));
    const Node sum = w.reshape(w.reduce("reduce_sum", heads50, 2), {1, tokens});
    const Node speed = w.cast("speed", {1});
    w.op({1, tokens},
         "add(x = " + w.op({1, tokens}, "mul(x = " + sum.name + ", y = fp32(0))").name +
             ", y = " + w.op({1}, "mul(x = " + speed.name + ", y = fp32(4))").name + ")",
         "duration");
    // Text encoder.
    Node t = w.transpose(
        w.op({1, tokens, 512}, "gather(x = " + w.weight({vocabulary, 512}, 0.1f) + ", indices = input_ids, axis = int32(0))"), {0, 2, 1});
    for (int i = 0; i < 3; ++i) t = w.conv(t, 512, {5}, {1}, 2, true);
    const Node encoded = w.bidirectional(w.transpose(t, {2, 0, 1}));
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
    const Node shared = w.transpose(w.bidirectional(w.transpose(en, {2, 0, 1})), {1, 2, 0});  // [1, 512, frames]
    for (const char* name : {"F0", "N"}) {
        Node x = w.styledBlock(shared, 512, style, false);
        x = w.styledBlock(x, 256, style, true);
        x = w.styledBlock(x, 256, style, false);
        const Node curve = w.reshape(w.conv(x, 1, {1}, {1}, 0, false), {1, 2 * frames});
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
    // Each harmonic's sine at the sample rate, mixed into one source.
    const Node f0 =
        w.reshape(w.op({1, 2 * frames, samplesPerCurve}, "tile(x = " + w.reshape({"F0_curve", {1, 2 * frames}}, {1, 2 * frames, 1}).name +
                                                             ", reps = " + ints({1, 1, samplesPerCurve}) + ")"),
                  {1, 1, samples});
    std::vector<float> harmonics(9), ramp(samples);
    for (int k = 0; k < 9; ++k) harmonics[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);
    for (int i = 0; i < samples; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<float>(2 * M_PI * i / 24000.0);
    const Node scaled = w.binary("mul", f0, {w.constant({1, 9, 1}, harmonics), {1, 9, 1}});
    const Node sines = w.unary("sin", w.binary("mul", scaled, {w.constant({1, 1, samples}, ramp), {1, 1, samples}}));
    const Node source = w.reshape(w.unary("tanh", w.linear(w.transpose(sines, {0, 2, 1}), 1)), {1, 1, samples});
    const Node analysis = w.conv(source, 22, {20}, {5}, 8, false);  // [1, 22, 48000]
    const Node down = w.conv(analysis, 256, {12}, {6}, 3, false);
    w.op(down.shape, "identity(x = " + w.dilatedBlock(down, 7, style).name + ")", "x_source_0");
    const Node wide = w.conv(analysis, 128, {1}, {1}, 0, false);
    w.op(wide.shape, "identity(x = " + w.dilatedBlock(wide, 11, style).name + ")", "x_source_1");
    bundle.main("tensor<fp32, [1, 800]> F0_curve, tensor<fp32, [1, 128]> style_timbre", w.body(), "x_source_0, x_source_1");
    return bundle;
}

testsupport::TinyBundle vocoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("KokoroVocoder");
    StageWriter w(bundle, floor);
    const Node style = w.cast("style_timbre", {1, styleWidth});
    const Node asr = w.cast("asr", {1, 512, frames});
    const Node f0 = w.conv(w.reshape(w.cast("F0_curve", {1, 2 * frames}), {1, 1, 2 * frames}), 1, {3}, {2}, 1, false);
    const Node n = w.conv(w.reshape(w.cast("N_pred", {1, 2 * frames}), {1, 1, 2 * frames}), 1, {3}, {2}, 1, false);
    auto withInputs = [&](const Node& x) {
        return w.op({1, x.shape[1] + 514, frames},
                    "concat(values = (" + x.name + ", " + asr.name + ", " + f0.name + ", " + n.name + "), axis = int32(1))");
    };
    Node x = w.styledBlock(w.op({1, 514, frames}, "concat(values = (" + asr.name + ", " + f0.name + ", " + n.name + "), axis = int32(1))"),
                           1024, style, false);
    for (int i = 0; i < 3; ++i) x = w.styledBlock(withInputs(x), 1024, style, false);
    x = w.styledBlock(x, 512, style, true);  // [1, 512, 800]
    x = w.binary("add", w.convTranspose(w.unary("relu", x), 256, 20, 10, 5), w.cast("x_source_0", {1, 256, 20 * frames}));
    x = w.averagedBlocks(x, style);
    x = w.binary("add", w.convTranspose(w.unary("relu", x), 128, 12, 6, 3), w.cast("x_source_1", {1, 128, analysisFrames}));
    x = w.averagedBlocks(x, style);
    const Node out = w.conv(w.unary("relu", x), 22, {7}, {1}, 3, false);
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
    const Node x{"x_pre", {1, 22, analysisFrames}};
    const Node magnitude =
        w.unary("exp", w.op({1, 11, analysisFrames}, "clip(x = " + w.channels(x, 0, 11).name + ", alpha = fp32(-10), beta = fp32(10))"));
    const Node phase = w.unary("sin", w.channels(x, 11, 22));
    const Node re = w.binary("mul", magnitude, w.unary("cos", phase)), im = w.binary("mul", magnitude, w.unary("sin", phase));
    const Node spectrum = w.op({1, 22, analysisFrames}, "concat(values = (" + re.name + ", " + im.name + "), axis = int32(1))");
    const Node wave = w.convTranspose(spectrum, 1, 20, 5, 0);  // 240,015 samples
    const Node cut = w.op(
        {1, 1, samples}, "slice_by_index(x = " + wave.name + ", begin = " + ints({0, 0, 8}) + ", end = " + ints({1, 1, samples + 8}) + ")");
    w.reshape(cut, {1, samples}, "audio");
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
