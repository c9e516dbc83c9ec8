// One step of the Cohere decoder at its real size, with random weights, against the floor of its
// matrix products done directly with cblas_sgemm: 8 pre-norm layers of width 1024 (8 heads of
// 128) with self-attention over 108-position caches written at "position_id" (slice_update),
// cross-attention over 438 encoder frames of width 1280 (whose keys and values every step
// projects again, as a decoder that takes "encoder_hidden_states" must), a feed-forward block of
// 4096 and logits over 16384 tokens. The step is fed the way the recognizer feeds it: the caches
// of the step before as inputs and the other set as output backings.
//
// BM_DecoderStep times the two alternately within each iteration and reports their medians in
// milliseconds and the median of the ratios; the manual time is the decoder's.
//
// BM_Encoder does the same for the encoder against the floor of its products on the runtime's
// GEMM (12 blocks unless COHERE_ENCODER_BLOCKS says otherwise), and BM_TranscribeLong60s gives
// the real-time factor of transcribeLong on 60 s with both. The argument of those two is the
// compute thread budget.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/asr/cohere/CohereMelSpectrogram.h"
#include "korvane/asr/cohere/CoherePipeline.h"
#include "platform/dsp/ComputeThreads.h"
#include "platform/ml/Model.h"
#include "platform/ml/PredictionOptions.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

namespace {

namespace ml = platform::ml;
using benchsupport::median;
using benchsupport::randomValues;
using korvane::CoherePipeline;

constexpr int layers = 8, width = 1024, heads = 8, headWidth = 128, positions = 108, frames = 438, encoderWidth = 1280, ffn = 4096,
              vocabulary = 16384;

std::string tensor(const std::vector<int>& shape, const std::string& type = "fp32") {
    std::string text = "tensor<" + type + ", [";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]>";
}

// Adds the statements of a real-size decoder to `body`, its weights to `bundle`.
class DecoderWriter {
public:
    DecoderWriter(testsupport::TinyBundle& bundle, bool halfCaches) : bundle_(bundle), cache_(halfCaches ? "fp16" : "fp32") {}

    std::string parameters() const {
        std::string p =
            "tensor<int32, [1, 1]> input_id, tensor<int32, [1, 1]> position_id, tensor<fp32, [1, 438, 1280]> encoder_hidden_states, " +
            tensor({1, 1, 1, frames}, cache_) + " cross_attention_mask, " + tensor({1, 1, 1, positions}, cache_) + " attention_mask";
        for (char kind : {'k', 'v'}) {
            for (int l = 0; l < layers; ++l)
                p += ", " + tensor({1, heads, positions, headWidth}, cache_) + " " + kind + "_cache_" + std::to_string(l);
        }
        return p;
    }

    std::string returns() const {
        std::string r = "logits";
        for (char kind : {'k', 'v'}) {
            for (int l = 0; l < layers; ++l) r += std::string(", ") + kind + "_cache_" + std::to_string(l) + "_out";
        }
        return r;
    }

    std::string body() {
        line(tensor({1}, "int32") + " id = reshape(x = input_id, shape = tensor<int32, [1]>([1]))");
        line(tensor({1}, "int32") + " p = reshape(x = position_id, shape = tensor<int32, [1]>([1]))");
        line(tensor({1}, "int32") + " p1 = add(x = p, y = int32(1))");
        line(tensor({4}, "int32") + " begin = concat(values = (tensor<int32, [2]>([0, 0]), p, tensor<int32, [1]>([0])), axis = int32(0))");
        line(tensor({4}, "int32") + " end = concat(values = (tensor<int32, [2]>([1, 8]), p1, tensor<int32, [1]>([128])), axis = int32(0))");
        line(tensor({1, width}) + " token = gather(x = " + weight("embedding", {vocabulary, width}) + ", indices = id, axis = int32(0))");
        line(tensor({1, width}) + " place = gather(x = " + weight("positions", {positions, width}) + ", indices = p, axis = int32(0))");
        line(tensor({1, width}) + " sum = add(x = token, y = place)");
        line(tensor({1, 1, width}) + " h = reshape(x = sum, shape = tensor<int32, [3]>([1, 1, 1024]))");
        line(tensor({1, 1, 1, positions}) + " self_mask = " + toFloat("attention_mask"));
        line(tensor({1, 1, 1, frames}) + " cross_mask = " + toFloat("cross_attention_mask"));
        std::string x = "h";
        for (int l = 0; l < layers; ++l) x = layer(l, x);
        const std::string normed = norm("final", x);
        line(tensor({1, 1, vocabulary}) + " logits = linear(x = " + normed + ", weight = " + weight("out", {vocabulary, width}) + ")");
        return body_;
    }

private:
    void line(const std::string& statement) { body_ += "        " + statement + ";\n"; }

    std::string weight(const std::string& name, const std::vector<int>& shape) {
        std::size_t count = 1;
        for (int d : shape) count *= static_cast<std::size_t>(d);
        bundle_.weights(name, randomValues(count, seed_++, shape.size() == 1 ? 0.1f : 1.0f / 32));
        line(tensor(shape) + " " + name + " = const()[val = " + tensor(shape) + "(${" + name + "})]");
        return name;
    }

    std::string toFloat(const std::string& name) const {
        return cache_ == "fp16" ? "cast(x = " + name + ", dtype = string(\"fp32\"))" : "identity(x = " + name + ")";
    }

    std::string norm(const std::string& name, const std::string& x) {
        const std::string gamma = weight(name + "_gamma", {width}), beta = weight(name + "_beta", {width});
        line(tensor({1, 1, width}) + " " + name + " = layer_norm(x = " + x + ", axes = tensor<int32, [1]>([-1]), gamma = " + gamma +
             ", beta = " + beta + ", epsilon = fp32(0x1.4f8b58p-17))");
        return name;
    }

    std::string project(const std::string& name, const std::string& x, int rows, int in, int out) {
        const std::string w = weight(name + "_w", {out, in}), b = weight(name + "_b", {out});
        line(tensor({1, rows, out}) + " " + name + " = linear(x = " + x + ", weight = " + w + ", bias = " + b + ")");
        return name;
    }

    // [1, rows, 1024] into heads [1, 8, rows, 128].
    std::string split(const std::string& x, int rows) {
        line(tensor({1, rows, heads, headWidth}) + " " + x + "_4 = reshape(x = " + x + ", shape = tensor<int32, [4]>([1, " +
             std::to_string(rows) + ", 8, 128]))");
        line(tensor({1, heads, rows, headWidth}) + " " + x + "_h = transpose(x = " + x + "_4, perm = tensor<int32, [4]>([0, 2, 1, 3]))");
        return x + "_h";
    }

    std::string attend(const std::string& name, const std::string& q, const std::string& k, const std::string& v, const std::string& mask,
                       int keys) {
        line(tensor({1, heads, 1, keys}) + " " + name + "_s = matmul(x = " + q + ", y = " + k + ", transpose_y = bool(true))");
        line(tensor({1, heads, 1, keys}) + " " + name + "_scaled = mul(x = " + name + "_s, y = fp32(0x1.6a09e6p-4))");
        line(tensor({1, heads, 1, keys}) + " " + name + "_masked = add(x = " + name + "_scaled, y = " + mask + ")");
        line(tensor({1, heads, 1, keys}) + " " + name + "_p = softmax(x = " + name + "_masked, axis = int32(-1))");
        line(tensor({1, heads, 1, headWidth}) + " " + name + "_c = matmul(x = " + name + "_p, y = " + v + ")");
        line(tensor({1, 1, heads, headWidth}) + " " + name + "_t = transpose(x = " + name + "_c, perm = tensor<int32, [4]>([0, 2, 1, 3]))");
        line(tensor({1, 1, width}) + " " + name + "_m = reshape(x = " + name + "_t, shape = tensor<int32, [3]>([1, 1, 1024]))");
        return name + "_m";
    }

    std::string cacheWrite(const std::string& name, const std::string& rows, const std::string& cache) {
        std::string update = rows;
        if (cache_ == "fp16") {
            line(tensor({1, heads, 1, headWidth}, "fp16") + " " + rows + "_16 = cast(x = " + rows + ", dtype = string(\"fp16\"))");
            update = rows + "_16";
        }
        line(tensor({1, heads, positions, headWidth}, cache_) + " " + cache + "_out = slice_update(x = " + cache + ", update = " + update +
             ", begin = begin, end = end)");
        if (cache_ == "fp32") return cache + "_out";
        line(tensor({1, heads, positions, headWidth}) + " " + name + " = cast(x = " + cache + "_out, dtype = string(\"fp32\"))");
        return name;
    }

    std::string layer(int l, const std::string& x) {
        const std::string n = "l" + std::to_string(l) + "_", index = std::to_string(l);
        // Self-attention over the caches with this step's row written in.
        const std::string a = norm(n + "ln1", x);
        const std::string q = split(project(n + "q", a, 1, width, width), 1);
        const std::string k = cacheWrite(n + "keys", split(project(n + "k", a, 1, width, width), 1), "k_cache_" + index);
        const std::string v = cacheWrite(n + "values", split(project(n + "v", a, 1, width, width), 1), "v_cache_" + index);
        const std::string self = project(n + "o", attend(n + "self", q, k, v, "self_mask", positions), 1, width, width);
        line(tensor({1, 1, width}) + " " + n + "r1 = add(x = " + x + ", y = " + self + ")");
        // Cross-attention over the encoder frames.
        const std::string c = norm(n + "ln2", n + "r1");
        const std::string cq = split(project(n + "cq", c, 1, width, width), 1);
        const std::string ck = split(project(n + "ck", "encoder_hidden_states", frames, encoderWidth, width), frames);
        const std::string cv = split(project(n + "cv", "encoder_hidden_states", frames, encoderWidth, width), frames);
        const std::string cross = project(n + "co", attend(n + "cross", cq, ck, cv, "cross_mask", frames), 1, width, width);
        line(tensor({1, 1, width}) + " " + n + "r2 = add(x = " + n + "r1, y = " + cross + ")");
        // Feed-forward.
        const std::string f = norm(n + "ln3", n + "r2");
        const std::string up = project(n + "up", f, 1, width, ffn);
        line(tensor({1, 1, ffn}) + " " + n + "act = gelu(x = " + up + ")");
        const std::string down = project(n + "down", n + "act", 1, ffn, width);
        line(tensor({1, 1, width}) + " " + n + "r3 = add(x = " + n + "r2, y = " + down + ")");
        return n + "r3";
    }

    testsupport::TinyBundle& bundle_;
    std::string cache_;
    std::string body_;
    unsigned seed_ = 1;
};

// The same matrix products on buffers of their own.
struct Gemm {
    int m, n, k;
    bool transposeB;
    int count;                 // products of this shape, one after another (attention heads)
    bool fromEncoder = false;  // the left side is the one encoder output
};

class SgemmFloor {
public:
    SgemmFloor() {
        for (int l = 0; l < layers; ++l) {
            for (int i = 0; i < 6; ++i) add({1, width, width, true, 1});                    // q, k, v, o; cross q, o
            for (int i = 0; i < 2; ++i) add({frames, width, encoderWidth, true, 1, true});  // cross keys and values
            add({1, positions, headWidth, true, heads});                                    // self scores
            add({1, headWidth, positions, false, heads});                                   // self context
            add({1, frames, headWidth, true, heads});                                       // cross scores
            add({1, headWidth, frames, false, heads});                                      // cross context
            add({1, ffn, width, true, 1});
            add({1, width, ffn, true, 1});
        }
        add({1, vocabulary, width, true, 1});
    }

    void run() {
        for (auto& p : products_) {
            for (int h = 0; h < p.shape.count; ++h) {
                const std::size_t aSize = static_cast<std::size_t>(p.shape.m) * p.shape.k,
                                  bSize = static_cast<std::size_t>(p.shape.k) * p.shape.n;
                const std::size_t cSize = static_cast<std::size_t>(p.shape.m) * p.shape.n;
                cblas_sgemm(CblasRowMajor, CblasNoTrans, p.shape.transposeB ? CblasTrans : CblasNoTrans, p.shape.m, p.shape.n, p.shape.k,
                            1.0f, (p.shape.fromEncoder ? encoder_.data() : p.a.data()) + h * aSize, p.shape.k, p.b.data() + h * bSize,
                            p.shape.transposeB ? p.shape.k : p.shape.n, 0.0f, p.c.data() + h * cSize, p.shape.n);
            }
            benchmark::DoNotOptimize(p.c.data());
        }
    }

private:
    struct Product {
        Gemm shape;
        std::vector<float> a, b, c;
    };
    void add(Gemm g) {
        const auto count = static_cast<std::size_t>(g.count);
        products_.push_back({g, g.fromEncoder ? std::vector<float>{} : randomValues(count * g.m * g.k, seed_++, 1.0f),
                             randomValues(count * g.k * g.n, seed_++, 1.0f / 32), std::vector<float>(count * g.m * g.n)});
    }
    std::vector<float> encoder_ = randomValues(static_cast<std::size_t>(frames) * encoderWidth, 999, 1.0f);
    std::vector<Product> products_;
    unsigned seed_ = 1000;
};

// About 600 MB of weights each, so one decoder at a time.
std::shared_ptr<ml::Model> decoder(bool halfCaches) {
    static bool loadedHalf = false;
    static std::shared_ptr<ml::Model> model;
    if (model && loadedHalf == halfCaches) return model;
    model.reset();
    testsupport::TemporaryDirectory dir("ravik-bench-cohere");
    testsupport::TinyBundle bundle("cohere_decoder_cache_external_v2");
    DecoderWriter writer(bundle, halfCaches);
    const std::string body = writer.body();
    bundle.main(writer.parameters(), body, writer.returns());
    model = bundle.load(dir.path());
    loadedHalf = halfCaches;
    return model;
}

SgemmFloor& sgemmFloor() {
    static SgemmFloor floor;
    return floor;
}

void BM_DecoderStep(benchmark::State& state) {
    const bool halfCaches = state.range(0) != 0;
    const auto model = decoder(halfCaches);
    SgemmFloor& floor = sgemmFloor();
    const auto type = halfCaches ? ml::MultiArrayDataType::float16 : ml::MultiArrayDataType::float32;
    std::map<std::string, ml::FeatureValue> inputs;
    std::map<std::string, ml::MultiArray> spare;
    for (char kind : {'k', 'v'}) {
        for (int l = 0; l < layers; ++l) {
            const std::string name = std::string(1, kind) + "_cache_" + std::to_string(l);
            inputs.emplace(name, ml::MultiArray({1, heads, positions, headWidth}, type));
            spare.emplace(name, ml::MultiArray({1, heads, positions, headWidth}, type));
        }
    }
    ml::MultiArray hidden({1, frames, encoderWidth}, ml::MultiArrayDataType::float32);
    const auto values = randomValues(hidden.count(), 7, 1.0f);
    std::copy(values.begin(), values.end(), hidden.data<float>());
    inputs.emplace("encoder_hidden_states", hidden);
    inputs.emplace("cross_attention_mask", CoherePipeline::buildCrossAttentionMask(frames, 300, type));
    ml::MultiArray id({1, 1}, ml::MultiArrayDataType::int32), position({1, 1}, ml::MultiArrayDataType::int32);
    inputs.emplace("input_id", id);
    inputs.emplace("position_id", position);

    std::vector<double> stepTimes, floorTimes, ratios;
    int step = 0;
    for (auto _ : state) {
        *id.data<std::int32_t>() = 1000 + step;
        *position.data<std::int32_t>() = step;
        inputs.insert_or_assign("attention_mask", CoherePipeline::buildSelfAttentionMask(step, true, type));
        ml::PredictionOptions options;
        for (auto& [name, array] : spare) options.outputBackings.emplace(name + "_out", array);

        const auto floorStart = std::chrono::steady_clock::now();
        floor.run();
        const auto stepStart = std::chrono::steady_clock::now();
        auto output = model->predict(ml::DictionaryFeatureProvider(inputs), options);
        const auto stepEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(output.multiArray("logits").dataPointer());

        const double floorSeconds = std::chrono::duration<double>(stepStart - floorStart).count();
        const double stepSeconds = std::chrono::duration<double>(stepEnd - stepStart).count();
        state.SetIterationTime(stepSeconds);
        floorTimes.push_back(floorSeconds * 1e3);
        stepTimes.push_back(stepSeconds * 1e3);
        ratios.push_back(stepSeconds / floorSeconds);
        for (auto& [name, array] : spare) {
            ml::MultiArray fed = *inputs.at(name).multiArrayValue();
            inputs.insert_or_assign(name, array);
            array = fed;
        }
        step = (step + 1) % positions;
    }
    state.counters["step_ms"] = median(stepTimes);
    state.counters["sgemm_floor_ms"] = median(floorTimes);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_DecoderStep)->ArgName("fp16_caches")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The encoder at its real width with random weights: input [1, 128, 3500] through three stride-2
// convolutions (the last two depthwise, each followed by a pointwise one) to 438 frames, then
// conformer-style blocks of width 1280 (16 heads of 80, feed-forward 5120 on both sides, a
// convolution module of a gated pointwise 2560, a depthwise kernel of 9, batch norm and a
// pointwise 1280). Position encodings are left out: they add no matrix product of note.
constexpr int encoderHeads = 16, encoderFfn = 5120, melBands = 128, melFrames = 3500;

int encoderBlocks() {
    // The full 48 blocks need about 7.5 GB for the model and as much again for the floor.
    const char* blocks = std::getenv("COHERE_ENCODER_BLOCKS");
    return blocks ? std::atoi(blocks) : 12;
}

using Encoder = benchsupport::Network;

Encoder& encoder() {
    static Encoder built = [] {
        Encoder e;
        testsupport::TemporaryDirectory dir("ravik-bench-cohere");
        testsupport::TinyBundle bundle("cohere_encoder");
        benchsupport::ConformerWriter w(bundle, e.floor, encoderWidth, encoderHeads, encoderFfn);
        benchsupport::Node x = w.subsample({"input_features", {1, melBands, melFrames}});
        for (int b = 0; b < encoderBlocks(); ++b) x = w.block(x);
        w.op(x.shape, "identity(x = " + x.name + ")", "hidden_states");
        bundle.main("tensor<fp32, [1, 128, 3500]> input_features, tensor<int32, [1]> feature_length", w.body(), "hidden_states");
        e.model = bundle.load(dir.path());
        return e;
    }();
    return built;
}

void BM_Encoder(benchmark::State& state) {
    Encoder& e = encoder();
    ml::MultiArray features({1, melBands, melFrames}, ml::MultiArrayDataType::float32);
    const auto values = randomValues(features.count(), 11, 1.0f);
    std::copy(values.begin(), values.end(), features.data<float>());
    ml::MultiArray length({1}, ml::MultiArrayDataType::int32);
    *length.data<std::int32_t>() = melFrames;
    const ml::DictionaryFeatureProvider inputs({{"input_features", features}, {"feature_length", length}});
    benchsupport::alternate(
        state, [&] { e.floor.run(); }, [&] { benchmark::DoNotOptimize(e.model->predict(inputs).featureNames().size()); }, 35);
    state.counters["blocks"] = encoderBlocks();
}
BENCHMARK(BM_Encoder)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// transcribeLong on 60 s (two 35-second windows) with the encoder above and the fp16-cache
// decoder, each window stopping after a fixed number of new tokens unless the end token comes
// first; the decoder's steps counted through the tokens it returned.
void BM_TranscribeLong60s(benchmark::State& state) {
    constexpr int tokenBudget = 24;
    CoherePipeline::LoadedModels models;
    models.encoder = encoder().model;
    models.decoder = decoder(true);
    for (int id = 0; id < vocabulary; ++id) models.vocabulary.emplace(id, "\u2581w" + std::to_string(id));
    CoherePipeline pipeline(korvane::CohereMelSpectrogram({16000, 400, 160, 128, 0.0f, 8000.0f, 0.97f, 2.0f, 0x1p-24f, 1e-5f}));
    const auto audio = randomValues(60 * 16000, 5, 0.1f);
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    std::vector<double> times;
    std::size_t tokens = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = pipeline.transcribeLong(audio, models, korvane::CohereAsrConfig::Language::english, tokenBudget, 1.0f, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        tokens = result.tokenIds.size();
    }
    platform::dsp::setComputeThreadBudget(0);
    state.counters["rtf"] = benchsupport::median(times) / 60;
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["blocks"] = encoderBlocks();
}
BENCHMARK(BM_TranscribeLong60s)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
