// The CTC spotting encoder at its real size with random weights, run by the program interpreter,
// against the floor of its matrix products done directly with the runtime's GEMM (Gemm.h: weights
// packed once, attention heads batched), on the same compute thread budget. Target: within 1.3×
// of the floor.
//   110m: 17 conformer-style blocks of width 512 (feed-forward 2048, 8 heads, depthwise kernel 9)
//   06b:  24 blocks of width 1024 (feed-forward 4096)
// both after 8× convolutional subsampling of 80-band mel frames: 188 frames and 1,025 classes per
// 15 s window. The blocks share one set of weights, which keeps the bundle small; every block
// still reads its matrices from memory. Also the real-time factor of spotKeywordsWithLogProbs on
// 60 s of audio with the 110m encoder and 100 terms; its mel stage is a reshaping stand-in (the
// front end's cost is the mel benchmark's).
// Arguments: size (0 110m, 1 06b) and compute threads.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/dsp/Gemm.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/ProgramBuilder.h"
#include "support/ml/TinyBundle.h"

namespace {

using platform::ml::MultiArray;
using Type = platform::ml::MultiArrayDataType;

constexpr std::size_t frames = 188, melFrames = 8 * frames, bands = 80, classes = 1025, channels = 256, heads = 8, depthwiseKernel = 9;

struct Size {
    const char* name;
    std::size_t blocks, width, feedForward;
};
constexpr Size sizes[] = {{"110m", 17, 512, 2048}, {"06b", 24, 1024, 4096}};

using testsupport::randomValues;

std::string dims(const std::vector<std::size_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

std::string fp32(const std::vector<std::size_t>& shape) {
    return "tensor<fp32, " + dims(shape) + ">";
}

std::string ints(const std::vector<std::size_t>& values) {
    return "tensor<int32, [" + std::to_string(values.size()) + "]>(" + dims(values) + ")";
}

// Writes the program text and its weights into a bundle.
class EncoderWriter {
public:
    EncoderWriter(testsupport::TinyBundle& bundle, const Size& size) : bundle_(bundle), size_(size) {}

    std::string body() {
        const std::size_t d = size_.width;
        // 8× subsampling: a 3×3 convolution, then two depthwise-and-pointwise pairs, each of stride 2.
        line(fp32({1, 1, bands, melFrames}), "m0", "expand_dims(x = melspectrogram_features, axes = " + ints({1}) + ")");
        conv("c1", "m0", {channels, 1, 3, 3}, 1, {1, channels, bands / 2, melFrames / 2});
        line(fp32({1, channels, bands / 2, melFrames / 2}), "r1", "relu(x = c1)");
        std::string x = "r1";
        std::size_t f = bands / 2, t = melFrames / 2;
        for (int stage = 2; stage <= 3; ++stage) {
            const std::string s = std::to_string(stage);
            f /= 2, t /= 2;
            conv("dw" + s, x, {channels, 1, 3, 3}, channels, {1, channels, f, t});
            conv("pw" + s, "dw" + s, {channels, channels, 1, 1}, 1, {1, channels, f, t});
            line(fp32({1, channels, f, t}), "r" + s, "relu(x = pw" + s + ")");
            x = "r" + s;
        }
        line(fp32({1, t, channels, f}), "st", "transpose(x = " + x + ", perm = " + ints({0, 3, 1, 2}) + ")");
        line(fp32({t, channels * f}), "sf", "reshape(x = st, shape = " + ints({t, channels * f}) + ")");
        x = linear("proj", "sf", channels * f, d);
        for (std::size_t b = 0; b < size_.blocks; ++b) {
            std::string prefix = "b";
            prefix += std::to_string(b);
            prefix += '_';
            x = block(prefix, x);
        }
        const std::string logits = linear("head", x, d, classes);
        line(fp32({1, frames, classes}), "ctc_head_raw_output", "expand_dims(x = " + logits + ", axes = " + ints({0}) + ")");
        return text_;
    }

private:
    void line(const std::string& type, const std::string& name, const std::string& op) {
        text_ += "        " + type + " " + name + " = " + op + ";\n";
    }

    // A constant of random weights shared by every block that names it.
    std::string weight(const std::string& key, const std::vector<std::size_t>& shape, float scale = 0.05f) {
        const std::string name = "w_" + key + "_" + std::to_string(constants_++);
        if (!added_.count(key)) {
            std::size_t count = 1;
            for (auto n : shape) count *= n;
            bundle_.weights(key, randomValues(count, static_cast<unsigned>(added_.size() + 1), scale));
            added_.insert(key);
        }
        line(fp32(shape), name, "const()[val = " + fp32(shape) + "(${" + key + "})]");
        return name;
    }

    void conv(const std::string& name, const std::string& x, const std::vector<std::size_t>& w, std::size_t groups,
              const std::vector<std::size_t>& out) {
        const bool spatial = w[2] > 1;
        const std::string weightName = weight(name, w, 0.2f);
        line(fp32(out), name,
             "conv(x = " + x + ", weight = " + weightName + ", groups = int32(" + std::to_string(groups) + ")" +
                 (spatial ? ", strides = " + ints({2, 2}) + ", pad_type = string(\"same\")" : "") + ")");
    }

    std::string linear(const std::string& key, const std::string& x, std::size_t in, std::size_t out) {
        const std::string w = weight(key + "_w", {out, in}, 1.0f / static_cast<float>(in));
        const std::string bias = weight(key + "_b", {out}, 0.01f);
        const std::string name = key + "_" + std::to_string(constants_++);
        line(fp32({frames, out}), name, "linear(x = " + x + ", weight = " + w + ", bias = " + bias + ")");
        return name;
    }

    std::string norm(const std::string& p, const std::string& x) {
        const std::size_t d = size_.width;
        const std::string gamma = weight("ln_g", {d}, 1.0f), beta = weight("ln_b", {d}, 0.1f);
        line(fp32({frames, d}), p, "layer_norm(x = " + x + ", axes = " + ints({1}) + ", gamma = " + gamma + ", beta = " + beta + ")");
        return p;
    }

    std::string residual(const std::string& p, const std::string& x, const std::string& y, float scale) {
        const std::size_t d = size_.width;
        line(fp32({frames, d}), p + "s", "mul(x = " + y + ", y = fp32(" + std::to_string(scale) + "))");
        line(fp32({frames, d}), p, "add(x = " + x + ", y = " + p + "s)");
        return p;
    }

    std::string feedForward(const std::string& p, const std::string& x) {
        const std::size_t d = size_.width, ff = size_.feedForward;
        const std::string up = linear("ff_up", norm(p + "ln", x), d, ff);
        line(fp32({frames, ff}), p + "act", "silu(x = " + up + ")");
        return residual(p + "res", x, linear("ff_down", p + "act", ff, d), 0.5f);
    }

    std::string attention(const std::string& p, const std::string& x) {
        const std::size_t d = size_.width, dh = d / heads;
        const std::string qkv = linear("qkv", norm(p + "ln", x), d, 3 * d);
        line(fp32({frames, d}) + " " + p + "q, " + fp32({frames, d}) + " " + p + "k, " + fp32({frames, d}), p + "v",
             "split(x = " + qkv + ", num_splits = int32(3), axis = int32(1))");
        for (const char* part : {"q", "k", "v"}) {
            line(fp32({frames, heads, dh}), p + part + "r", "reshape(x = " + p + part + ", shape = " + ints({frames, heads, dh}) + ")");
            line(fp32({heads, frames, dh}), p + part + "h", "transpose(x = " + p + part + "r, perm = " + ints({1, 0, 2}) + ")");
        }
        line(fp32({heads, frames, frames}), p + "sc", "matmul(x = " + p + "qh, y = " + p + "kh, transpose_y = true)");
        line(fp32({heads, frames, frames}), p + "ss", "mul(x = " + p + "sc, y = fp32(" + std::to_string(1.0 / std::sqrt(dh)) + "))");
        line(fp32({heads, frames, frames}), p + "pr", "softmax(x = " + p + "ss, axis = int32(-1))");
        line(fp32({heads, frames, dh}), p + "cx", "matmul(x = " + p + "pr, y = " + p + "vh)");
        line(fp32({frames, heads, dh}), p + "ct", "transpose(x = " + p + "cx, perm = " + ints({1, 0, 2}) + ")");
        line(fp32({frames, d}), p + "cf", "reshape(x = " + p + "ct, shape = " + ints({frames, d}) + ")");
        return residual(p + "res", x, linear("attn_out", p + "cf", d, d), 1.0f);
    }

    std::string convolution(const std::string& p, const std::string& x) {
        const std::size_t d = size_.width;
        const std::string wide = linear("conv_pw1", norm(p + "ln", x), d, 2 * d);
        line(fp32({frames, d}) + " " + p + "a, " + fp32({frames, d}), p + "g",
             "split(x = " + wide + ", num_splits = int32(2), axis = int32(1))");
        line(fp32({frames, d}), p + "gs", "sigmoid(x = " + p + "g)");
        line(fp32({frames, d}), p + "glu", "mul(x = " + p + "a, y = " + p + "gs)");
        line(fp32({d, frames}), p + "ct", "transpose(x = " + p + "glu, perm = " + ints({1, 0}) + ")");
        line(fp32({1, d, frames}), p + "c3", "expand_dims(x = " + p + "ct, axes = " + ints({0}) + ")");
        const std::string w = weight("conv_dw", {d, 1, depthwiseKernel}, 0.3f);
        line(fp32({1, d, frames}), p + "dw",
             "conv(x = " + p + "c3, weight = " + w + ", groups = int32(" + std::to_string(d) + "), pad_type = string(\"same\"))");
        const std::string mean = weight("bn_mean", {d}, 0.1f), variance = weight("bn_var", {d}, 0.1f);
        line(fp32({d}), p + "var", "add(x = " + variance + ", y = fp32(1))");
        const std::string gamma = weight("bn_g", {d}, 1.0f), beta = weight("bn_b", {d}, 0.1f);
        line(fp32({1, d, frames}), p + "bn",
             "batch_norm(x = " + p + "dw, mean = " + mean + ", variance = " + p + "var, gamma = " + gamma + ", beta = " + beta + ")");
        line(fp32({1, d, frames}), p + "act", "silu(x = " + p + "bn)");
        line(fp32({d, frames}), p + "c2", "reshape(x = " + p + "act, shape = " + ints({d, frames}) + ")");
        line(fp32({frames, d}), p + "back", "transpose(x = " + p + "c2, perm = " + ints({1, 0}) + ")");
        return residual(p + "res", x, linear("conv_pw2", p + "back", d, d), 1.0f);
    }

    std::string block(const std::string& p, const std::string& x) {
        std::string y = feedForward(p + "ff1", x);
        y = attention(p + "att", y);
        y = convolution(p + "conv", y);
        y = feedForward(p + "ff2", y);
        return norm(p + "out", y);
    }

    testsupport::TinyBundle& bundle_;
    const Size& size_;
    std::string text_;
    std::set<std::string> added_;
    std::size_t constants_ = 0;
};

const std::string encoderParameters =
    "tensor<fp32, [1, 80, 1504]> melspectrogram_features, tensor<int32, [1]> mel_length, tensor<fp16, [1, 1, 1, 1]> input_1";

struct Encoders {
    testsupport::TemporaryDirectory dir{"ravik-bench-ctc"};
    std::map<std::string, std::shared_ptr<platform::ml::Model>> encoders;
    std::shared_ptr<platform::ml::Model> mel;

    std::shared_ptr<platform::ml::Model> encoder(const Size& size) {
        auto& model = encoders[size.name];
        if (!model) {
            const std::string name = "AudioEncoder" + std::string(size.name);
            testsupport::TinyBundle bundle(name);
            EncoderWriter writer(bundle, size);
            const std::string body = writer.body();
            bundle.main(encoderParameters, body, "ctc_head_raw_output");
            model = bundle.load(dir.path());
        }
        return model;
    }

    // 120,320 samples of the window as 80 × 1504 "mel" values.
    std::shared_ptr<platform::ml::Model> melStandIn() {
        if (!mel) {
            testsupport::TinyBundle bundle("MelSpectrogram");
            bundle.main(
                "tensor<fp32, [1, 240000]> audio, tensor<int32, [1]> audio_length",
                "        tensor<fp32, [1, 120320]> used = slice_by_index(x = audio, begin = tensor<int32, [2]>([0, 0]), end = "
                "tensor<int32, [2]>([1, 120320]));\n"
                "        tensor<fp32, [1, 80, 1504]> melspectrogram_features = reshape(x = used, shape = tensor<int32, [3]>([1, 80, "
                "1504]));\n",
                "melspectrogram_features");
            mel = bundle.load(dir.path());
        }
        return mel;
    }
};

Encoders& encoders() {
    static Encoders shared;
    return shared;
}

platform::ml::DictionaryFeatureProvider encoderInput() {
    MultiArray mel({1, bands, melFrames}, Type::float32);
    const auto values = randomValues(mel.count(), 3, 4.0f);
    std::copy(values.begin(), values.end(), mel.data<float>());
    MultiArray length({1}, Type::int32);
    length.data<std::int32_t>()[0] = static_cast<std::int32_t>(melFrames);
    MultiArray flag({1, 1, 1, 1}, Type::float16);
    return platform::ml::DictionaryFeatureProvider({{"melspectrogram_features", mel}, {"mel_length", length}, {"input_1", flag}});
}

void BM_Encoder(benchmark::State& state) {
    const Size& size = sizes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(size.name);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(1)));
    auto model = encoders().encoder(size);
    const auto input = encoderInput();
    for (auto _ : state) {
        auto output = model->predict(input);
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_Encoder)->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// C = A·B (or A·Bᵀ) of the sizes the forward pass multiplies. A constant weight is the right
// operand (stored [out, in]) and is packed once, as the interpreter packs it; the subsampling
// convolutions multiply their weights by the unfolded input; attention runs its heads batched.
struct Product {
    std::size_t m, n, k;
    enum Kind { weight, unfolded, heads } kind;
    bool transposeB = false;
};

std::vector<Product> encoderProducts(const Size& size) {
    const std::size_t d = size.width, ff = size.feedForward, dh = d / heads;
    std::vector<Product> products = {
        {channels, (bands / 2) * (melFrames / 2), 9, Product::unfolded},
        {channels, (bands / 4) * (melFrames / 4), channels, Product::unfolded},
        {channels, (bands / 8) * (melFrames / 8), channels, Product::unfolded},
        {frames, d, channels * bands / 8, Product::weight},
    };
    for (std::size_t b = 0; b < size.blocks; ++b) {
        const std::vector<Product> block = {
            {frames, ff, d, Product::weight},           {frames, d, ff, Product::weight},     {frames, 3 * d, d, Product::weight},
            {frames, frames, dh, Product::heads, true}, {frames, dh, frames, Product::heads}, {frames, d, d, Product::weight},
            {frames, 2 * d, d, Product::weight},        {frames, d, d, Product::weight},      {frames, ff, d, Product::weight},
            {frames, d, ff, Product::weight},
        };
        products.insert(products.end(), block.begin(), block.end());
    }
    products.push_back({frames, classes, d, Product::weight});
    return products;
}

void BM_Baseline_EncoderGemms(benchmark::State& state) {
    const Size& size = sizes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(size.name);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(1)));
    const auto products = encoderProducts(size);
    // Every product reads operands of its own, as the forward pass reads every block's weights
    // from memory; the values do not matter to the product's speed.
    std::vector<std::vector<float>> left, right;
    std::vector<platform::dsp::PackedMatrix> packed(products.size());
    std::size_t c = 0;
    for (std::size_t i = 0; i < products.size(); ++i) {
        const auto& p = products[i];
        const std::size_t count = p.kind == Product::heads ? heads : 1;
        left.emplace_back(count * p.m * p.k, 0.01f);
        right.emplace_back(count * p.k * p.n, 0.02f);
        if (p.kind == Product::weight) packed[i] = platform::dsp::PackedMatrix(right.back().data(), p.k, p.n, p.k, true);
        c = std::max(c, count * p.m * p.n);
    }
    std::vector<std::size_t> aOffsets(heads), bOffsets(heads);
    std::vector<float> out(c);
    for (auto _ : state) {
        for (std::size_t i = 0; i < products.size(); ++i) {
            const auto& p = products[i];
            switch (p.kind) {
                case Product::weight:
                    platform::dsp::gemm(false, p.m, left[i].data(), p.k, packed[i], out.data(), p.n);
                    break;
                case Product::unfolded:
                    platform::dsp::gemm(false, false, p.m, p.n, p.k, left[i].data(), p.k, right[i].data(), p.n, 0.0f, out.data(), p.n);
                    break;
                case Product::heads:
                    for (std::size_t h = 0; h < heads; ++h) aOffsets[h] = h * p.m * p.k, bOffsets[h] = h * p.k * p.n;
                    platform::dsp::gemmBatched(false, p.transposeB, p.m, p.n, p.k, left[i].data(), p.k, aOffsets, right[i].data(),
                                               p.transposeB ? p.k : p.n, bOffsets, out.data(), p.n, p.m * p.n);
                    break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Baseline_EncoderGemms)->ArgsProduct({{0, 1}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Real-time factor: processing time over the audio's 60 s; the argument is the compute threads.
void BM_SpotKeywordsWithLogProbs60s(benchmark::State& state) {
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    auto& shared = encoders();
    korvane::CtcModels models;
    models.melSpectrogram = shared.melStandIn();
    models.encoder = shared.encoder(sizes[0]);
    korvane::CtcKeywordSpotter spotter(models, static_cast<int>(classes - 1));
    korvane::CustomVocabularyContext vocabulary;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> length(1, 6), token(0, static_cast<int>(classes) - 2);
    for (int i = 0; i < 100; ++i) {
        std::vector<int> ids(static_cast<std::size_t>(length(rng)));
        for (int& id : ids) id = token(rng);
        vocabulary.terms.emplace_back("term" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt, std::move(ids));
    }
    const auto audio = randomValues(60 * 16000, 6, 0.3f);
    for (auto _ : state) {
        auto result = spotter.spotKeywordsWithLogProbs(audio, vocabulary, std::nullopt);
        benchmark::DoNotOptimize(result);
    }
    state.counters["realTimeFactor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpotKeywordsWithLogProbs60s)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
