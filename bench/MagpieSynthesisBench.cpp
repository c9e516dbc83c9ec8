// MagpieSynthesizer::synthesize on one chunk at the real size with random weights, against the
// floor of the same matrix products done directly with the runtime's GEMM on packed weights, on
// the same thread count: 215 frames (10 s of speech at 22,050 Hz), guidance off (cfgScale 1.0)
// and on (2.0, a second decoder pass and a second prefill).
//
// - text encoder: token embeddings, 6 pre-norm layers of width 768 (12 heads) with feed-forward
//   3,072 over 256 tokens;
// - decoder step: 12 layers of width 768 (12 heads of 64) with self-attention over the 512-row
//   half-precision caches written at the position (slice_update), cross-attention over the 256
//   encoder rows whose keys and values every step projects again, feed-forward 3,072;
// - prefill: the same layers over the 110 speaker rows in one prediction, caches stacked out;
// - the local transformer and the sampler over 8 codebooks of 2,024 codes;
// - codec, one 256-frame window: 8 codebook embeddings of 4 (32 channels), a convolution to
//   1,024 channels, transposed convolutions ×8, ×8, ×4 and ×4 halving the channels, each
//   followed by residual convolutions of kernels 3, 7 and 11, and a one-channel output.
//
// BM_Synthesize215Frames: the counters are the medians in milliseconds, the median of the
// ratios and the real-time factor; the arguments are the thread budget and the guidance scale
// × 10. BM_DecoderStep: one decoder step writing into output backings (swapped afterwards) and
// the same step returning new arrays that the cache adopts, timed alternately.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/tts/magpie/assets/MagpieModelStore.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieSynthesizer.h"
#include "platform/log/Log.h"
#include "platform/ml/Model.h"
#include "support/NpyWriter.h"

namespace {

using namespace benchsupport;
namespace fs = std::filesystem;
namespace ml = platform::ml;

constexpr int width = 768, heads = 12, headWidth = 64, ffn = 3072, textLength = 256, cacheRows = 512, context = 110, decoderLayers = 12,
              encoderLayers = 6, codebooks = 8, codes = 2024, vocabulary = 2048, frames = 215, localDim = 256, localFfn = 1024;
using korvane::MagpieKvCache;

std::string kOut(int layer) {
    return std::string(MagpieKvCache::cacheKOutputKeys[static_cast<std::size_t>(layer)]);
}
std::string vOut(int layer) {
    return std::string(MagpieKvCache::cacheVOutputKeys[static_cast<std::size_t>(layer)]);
}
std::string pOut(int layer) {
    return std::string(MagpieKvCache::positionOutputKeys[static_cast<std::size_t>(layer)]);
}
std::string prefillOut(int layer) {
    return std::string(MagpieKvCache::prefillCacheOutputKeys[static_cast<std::size_t>(layer)]);
}

std::string typed(const std::string& type, const std::vector<int>& shape) {
    return "tensor<" + type + ", [" + list(shape) + "]>";
}

class MagpieWriter : public ConformerWriter {
public:
    MagpieWriter(testsupport::TinyBundle& bundle, GemmFloor& floor) : ConformerWriter(bundle, floor, width, heads, ffn) {}

    // [1, rows, 768] to [1, 12, rows, 64].
    Node split(const Node& x) {
        const int rows = x.shape[1];
        return transpose(reshape(x, {1, rows, heads, headWidth}), {0, 2, 1, 3});
    }

    // Scaled dot-product attention of [1, 12, q, 64] over [1, 12, k, 64] with an additive mask.
    Node attend(const Node& q, const Node& k, const Node& v, const Node& mask) {
        const int rows = q.shape[2], keys = k.shape[2];
        const Node s = matmul({1, heads, rows, keys}, q, k, true, rows, keys, headWidth, heads);
        const Node p = unary("softmax", binary("add", op(s.shape, "mul(x = " + s.name + ", y = fp32(0.125))"), mask), ", axis = int32(-1)");
        const Node c = matmul({1, heads, rows, headWidth}, p, v, false, rows, headWidth, keys, heads);
        return reshape(transpose(c, {0, 2, 1, 3}), {1, rows, width});
    }

    Node feedForward(const Node& x) { return binary("add", x, linear(unary("gelu", linear(layerNorm(x), ffn)), width)); }

    // [1, 256] of 1 and 0 to an additive [1, 1, 1, 256] mask.
    Node maskBias(const std::string& mask) {
        const Node m = reshape({mask, {1, textLength}}, {1, 1, 1, textLength});
        return op(m.shape, "mul(x = " + scalarAdd(m, "-1.0").name + ", y = fp32(10000.0))");
    }
};

testsupport::TinyBundle textEncoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle("text_encoder");
    MagpieWriter w(bundle, floor);
    const Node ids = w.op({textLength}, "reshape(x = text_tokens, shape = " + ints({textLength}) + ")", {}, "int32");
    Node x = w.reshape(
        w.op({textLength, width}, "gather(x = " + w.weight({vocabulary, width}, 0.1f) + ", indices = " + ids.name + ", axis = int32(0))"),
        {1, textLength, width});
    const Node mask = w.maskBias("text_mask");
    for (int l = 0; l < encoderLayers; ++l) {
        const Node a = w.layerNorm(x);
        x = w.binary(
            "add", x,
            w.linear(w.attend(w.split(w.linear(a, width)), w.split(w.linear(a, width)), w.split(w.linear(a, width)), mask), width));
        x = w.feedForward(x);
    }
    w.op(x.shape, "identity(x = " + w.layerNorm(x).name + ")", "encoder_output");
    bundle.main("tensor<int32, [1, 256]> text_tokens, tensor<fp32, [1, 256]> text_mask", w.body(), "encoder_output");
    return bundle;
}

// The decoder over `rows` rows: one step (rows 1) reading and writing the caches, or the batched
// prefill over the speaker context, its keys and values stacked and padded to the cache.
testsupport::TinyBundle decoder(GemmFloor& floor, bool step) {
    const int rows = step ? 1 : context;
    testsupport::TinyBundle bundle(step ? "decoder_step" : "decoder_prefill");
    MagpieWriter w(bundle, floor);
    const std::vector<int> cacheShape = {1, cacheRows, heads, headWidth};
    std::string parameters = "tensor<fp32, [1, " + std::to_string(rows) +
                             ", 768]> audio_embed, tensor<fp32, [1, 256, 768]> encoder_output, "
                             "tensor<fp32, [1, 256]> encoder_mask";
    std::string returns = step ? "input" : "";
    Node selfMask{"", {}};
    if (step) {
        for (int l = 0; l < decoderLayers; ++l) {
            const std::string n = std::to_string(l);
            parameters += ", " + typed("fp16", cacheShape) + " cache_k" + n + ", " + typed("fp16", cacheShape) + " cache_v" + n +
                          ", tensor<fp16, [1]> position" + n;
            returns += ", " + kOut(l) + ", " + vOut(l) + ", " + pOut(l);
        }
        w.op({1}, "cast(x = position0, dtype = string(\"int32\"))", "pos", "int32");
        w.op({1}, "add(x = pos, y = int32(1))", "pos1", "int32");
        w.op({4}, "concat(values = (tensor<int32, [1]>([0]), pos, tensor<int32, [2]>([0, 0])), axis = int32(0))", "begin", "int32");
        w.op({4}, "concat(values = (tensor<int32, [1]>([1]), pos1, tensor<int32, [2]>([12, 64])), axis = int32(0))", "end", "int32");
        w.op({cacheRows}, "range_1d(end = int32(512), start = int32(0), step = int32(1))", "rows", "int32");
        w.op({cacheRows}, "less(x = rows, y = pos1)", "valid", "bool");
        const Node bias = w.op({cacheRows}, "select(cond = valid, a = fp32(0.0), b = fp32(-10000.0))");
        selfMask = w.reshape(bias, {1, 1, 1, cacheRows});
    } else {
        selfMask = w.op({1, 1, 1, rows}, "fill(shape = " + ints({1, 1, 1, rows}) + ", value = fp32(0.0))");
    }
    const Node crossMask = w.maskBias("encoder_mask");
    const Node encoder{"encoder_output", {1, textLength, width}};
    Node x{"audio_embed", {1, rows, width}};
    for (int l = 0; l < decoderLayers; ++l) {
        const std::string n = std::to_string(l);
        const Node a = w.layerNorm(x);
        const Node q = w.split(w.linear(a, width));
        Node k = w.reshape(w.linear(a, width), {1, rows, heads, headWidth}), v = w.reshape(w.linear(a, width), {1, rows, heads, headWidth});
        if (step) {
            const auto write = [&](const Node& row, const std::string& cache, const std::string& name) {
                const Node half = w.op(row.shape, "cast(x = " + row.name + ", dtype = string(\"fp16\"))", {}, "fp16");
                w.op(cacheShape, "slice_update(x = " + cache + ", update = " + half.name + ", begin = begin, end = end)", name, "fp16");
                return w.op(cacheShape, "cast(x = " + name + ", dtype = string(\"fp32\"))");
            };
            k = write(k, "cache_k" + n, kOut(l));
            v = write(v, "cache_v" + n, vOut(l));
            w.op({1},
                 "cast(x = " +
                     w.op({1}, "add(x = " + w.op({1}, "cast(x = position" + n + ", dtype = string(\"fp32\"))").name + ", y = fp32(1.0))")
                         .name +
                     ", dtype = string(\"fp16\"))",
                 pOut(l), "fp16");
        } else {
            const Node zeros = w.op({1, cacheRows - rows, heads, headWidth},
                                    "fill(shape = " + ints({1, cacheRows - rows, heads, headWidth}) + ", value = fp32(0.0))");
            const auto padded = [&](const Node& y) {
                return w.op(
                    {1, 1, cacheRows, heads, headWidth},
                    "expand_dims(x = " + w.op(cacheShape, "concat(values = (" + y.name + ", " + zeros.name + "), axis = int32(1))").name +
                        ", axes = tensor<int32, [1]>([0]))");
            };
            const Node stacked = w.op({2, 1, cacheRows, heads, headWidth},
                                      "concat(values = (" + padded(k).name + ", " + padded(v).name + "), axis = int32(0))");
            w.op(stacked.shape, "cast(x = " + stacked.name + ", dtype = string(\"fp16\"))", prefillOut(l), "fp16");
            returns += (returns.empty() ? "" : ", ") + prefillOut(l);
        }
        const Node kh = w.transpose(k, {0, 2, 1, 3}), vh = w.transpose(v, {0, 2, 1, 3});
        x = w.binary("add", x, w.linear(w.attend(q, kh, vh, selfMask), width));
        const Node c = w.layerNorm(x);
        x = w.binary(
            "add", x,
            w.linear(w.attend(w.split(w.linear(c, width)), w.split(w.linear(encoder, width)), w.split(w.linear(encoder, width)), crossMask),
                     width));
        x = w.feedForward(x);
    }
    if (step) w.op({1, 1, width}, "cast(x = " + w.layerNorm(x).name + ", dtype = string(\"fp16\"))", "input", "fp16");
    bundle.main(parameters, w.body(), returns);
    return bundle;
}

testsupport::TinyBundle codec(GemmFloor& floor) {
    testsupport::TinyBundle bundle("nanocodec_decoder_v3");
    MagpieWriter w(bundle, floor);
    constexpr int window = 256;
    std::string parts;
    for (int c = 0; c < codebooks; ++c) {
        const Node slice =
            w.op({1, 1, window}, "slice_by_index(x = tokens, begin = " + ints({0, c, 0}) + ", end = " + ints({1, c + 1, window}) + ")", {},
                 "int32");
        const Node row = w.op({window}, "reshape(x = " + slice.name + ", shape = " + ints({window}) + ")", {}, "int32");
        const Node e = w.op({window, 4}, "gather(x = " + w.weight({codes, 4}, 1.0f) + ", indices = " + row.name + ", axis = int32(0))");
        parts += (c ? ", " : "") + e.name;
    }
    Node x = w.op({window, 32}, "concat(values = (" + parts + "), axis = int32(1))");
    x = w.reshape(w.transpose(x, {1, 0}), {1, 32, window});
    x = w.conv(x, 1024, {7}, {1}, 3, false);
    for (const auto& [channels, stride] : std::vector<std::pair<int, int>>{{512, 8}, {256, 8}, {128, 4}, {64, 4}}) {
        x = w.convTranspose(w.unary("silu", x), channels, 2 * stride, stride, stride / 2);
        for (int kernel : {3, 7, 11}) x = w.binary("add", x, w.conv(w.unary("silu", x), channels, {kernel}, {1}, (kernel - 1) / 2, false));
    }
    x = w.unary("tanh", w.conv(x, 1, {7}, {1}, 3, false));
    w.reshape(x, {1, window * 1024}, "audio");
    bundle.main("tensor<int32, [1, 8, 256]> tokens", w.body(), "audio");
    return bundle;
}

// A repository folder of the real size, its models' floors and a store that has loaded it.
struct Repository {
    testsupport::TemporaryDirectory folder{"ravik-bench-magpie"};
    GemmFloor encoderFloor, prefillFloor, stepFloor, codecFloor, localFloor, localUncondFloor;
    std::shared_ptr<korvane::MagpieModelStore> store;

    void npy(const std::string& name, const std::vector<std::int64_t>& shape, float scale, unsigned seed) {
        std::size_t count = 1;
        for (auto d : shape) count *= static_cast<std::size_t>(d);
        folder.write("constants/" + name, testsupport::npy::float32(shape, randomValues(count, seed, scale)));
    }

    Repository() {
        textEncoder(encoderFloor).writeTo(folder.path());
        decoder(stepFloor, true).writeTo(folder.path());
        decoder(prefillFloor, false).writeTo(folder.path());
        codec(codecFloor).writeTo(folder.path());
        folder.write("constants/constants.json", "{}");
        folder.write("constants/tokenizer_metadata.json", R"({"eos_token_id": 1})");
        unsigned seed = 500;
        for (int s = 0; s < 5; ++s) npy("speaker_" + std::to_string(s) + ".npy", {context, width}, 0.1f, seed++);
        for (int c = 0; c < codebooks; ++c) npy("audio_embedding_" + std::to_string(c) + ".npy", {codes, width}, 0.1f, seed++);
        const std::string lt = "local_transformer/";
        npy(lt + "in_proj_weight.npy", {localDim, width}, 0.05f, seed++);
        npy(lt + "in_proj_bias.npy", {localDim}, 0.01f, seed++);
        npy(lt + "pos_emb.npy", {10, localDim}, 0.1f, seed++);
        folder.write("constants/" + lt + "norm1_weight.npy", testsupport::npy::float32({localDim}, std::vector<float>(localDim, 1.0f)));
        folder.write("constants/" + lt + "norm2_weight.npy", testsupport::npy::float32({localDim}, std::vector<float>(localDim, 1.0f)));
        npy(lt + "sa_qkv_weight.npy", {3 * localDim, localDim}, 0.06f, seed++);
        npy(lt + "sa_o_weight.npy", {localDim, localDim}, 0.06f, seed++);
        npy(lt + "ffn_conv1_weight.npy", {localFfn, localDim, 1}, 0.06f, seed++);
        npy(lt + "ffn_conv2_weight.npy", {localDim, localFfn, 1}, 0.03f, seed++);
        for (int c = 0; c < codebooks; ++c) {
            npy(lt + "out_proj_" + std::to_string(c) + "_weight.npy", {codes, localDim}, 0.06f, seed++);
            npy(lt + "out_proj_" + std::to_string(c) + "_bias.npy", {codes}, 0.01f, seed++);
        }
        // The local transformer's products per frame: the input projection, then for codebook c a
        // forward pass over c + 1 rows, its logits and the chosen token's projection.
        for (GemmFloor* floor : {&localFloor, &localUncondFloor}) {
            floor->add(1, localDim, width);
            for (std::size_t rows = 1; rows <= codebooks; ++rows) {
                floor->add(rows, 3 * localDim, localDim);
                floor->add(rows, localDim, localDim);
                floor->add(rows, localFfn, localDim);
                floor->add(rows, localDim, localFfn);
                floor->add(1, codes, localDim);
                if (floor == &localFloor) floor->add(1, localDim, width);
            }
        }

        korvane::MagpieModelStore::Dependencies dependencies;
        dependencies.ensureAssets = [root = folder.path()](const auto&, const auto&, bool, std::stop_token) { return root; };
        store = std::make_shared<korvane::MagpieModelStore>(std::nullopt, ml::ComputeUnits::cpuOnly, std::set<korvane::MagpieLanguage>{},
                                                            korvane::MagpieNanocodecPrecision::fp32, std::move(dependencies));
        store->loadIfNeeded();
    }
};

Repository& repository() {
    static Repository r;
    return r;
}

korvane::MagpieTokenizedText tokenizedText() {
    korvane::MagpieTokenizedText text;
    text.paddedIds.assign(textLength, 0);
    text.mask.assign(textLength, 0.0f);
    text.realLength = 100;
    for (int i = 0; i < text.realLength; ++i) {
        text.paddedIds[static_cast<std::size_t>(i)] = 3 + (i * 37) % (vocabulary - 3);
        text.mask[static_cast<std::size_t>(i)] = 1.0f;
    }
    return text;
}

// Prints the synthesizer's stage lines (text encoder, prefill, frame loop, codec) to standard
// error, so a run shows where its time goes.
class StageLines : public platform::log::OsLogSink {
public:
    bool isEnabled(platform::log::OsLogType) const override { return true; }
    void write(const platform::log::OsLogEntry& entry) override {
        if (entry.category == "MagpieSynthesizer") std::fprintf(stderr, "%s\n", entry.message.c_str());
    }
};

void BM_Synthesize215Frames(benchmark::State& state) {
    Repository& r = repository();
    const auto previous = platform::log::setOsLogSink(std::make_shared<StageLines>());
    korvane::MagpieSynthesizer synthesizer(r.store, std::make_shared<korvane::MagpieTokenizer>(r.folder / "tokenizer", 1));
    const auto text = tokenizedText();
    korvane::MagpieSynthesisOptions options;
    options.maxSteps = frames;
    options.minFrames = 1000;  // exactly 215 frames whatever is drawn
    options.cfgScale = static_cast<float>(state.range(1)) / 10.0f;
    options.seed = 1;
    const std::size_t passes = options.cfgScale == 1.0f ? 1 : 2;
    alternate(
        state,
        [&] {
            r.encoderFloor.run();
            r.prefillFloor.run(passes);
            r.stepFloor.run(frames * passes);
            r.localFloor.run(frames);
            if (passes == 2) r.localUncondFloor.run(frames);
            r.codecFloor.run();
        },
        [&] {
            const auto result = synthesizer.synthesize(text, korvane::MagpieSpeaker::john, options);
            if (result.codeCount != frames) state.SkipWithError("wrong frame count");
            benchmark::DoNotOptimize(result.samples.data());
        },
        frames * 1024.0 / 22050.0);
    platform::log::setOsLogSink(previous);
}
BENCHMARK(BM_Synthesize215Frames)
    ->ArgNames({"threads", "cfg_x10"})
    ->Args({4, 10})
    ->Args({4, 20})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_DecoderStep(benchmark::State& state) {
    Repository& r = repository();
    const auto model = r.store->decoderStep();
    korvane::MagpieKvCache backed(decoderLayers, cacheRows, heads, headWidth), copying(decoderLayers, cacheRows, heads, headWidth);
    const ml::MultiArray audio({1, 1, width}, ml::MultiArrayDataType::float32),
        encoder({1, textLength, width}, ml::MultiArrayDataType::float32), mask({1, textLength}, ml::MultiArrayDataType::float32),
        hidden({1, 1, width}, ml::MultiArrayDataType::float16);
    const auto values = randomValues(textLength * width, 7, 1.0f);
    std::copy(values.begin(), values.end(), encoder.data<float>());
    std::fill_n(mask.data<float>(), textLength, 1.0f);
    const auto inputs = [&](korvane::MagpieKvCache& cache) {
        for (ml::MultiArray position : cache.positions()) position.setValue(0, 300);  // a cache well filled
        std::map<std::string, ml::MultiArray> arrays{{"audio_embed", audio}, {"encoder_output", encoder}, {"encoder_mask", mask}};
        cache.addInputs(arrays);
        std::map<std::string, ml::FeatureValue> features(arrays.begin(), arrays.end());
        return ml::DictionaryFeatureProvider(std::move(features));
    };
    const auto stepBacked = [&] {
        ml::PredictionOptions options;
        backed.addOutputBackings(options.outputBackings);
        options.outputBackings.insert_or_assign("input", hidden);
        model->predict(inputs(backed), options);
        backed.swapBackings();
    };
    const auto stepCopying = [&] { copying.absorbOutputs(model->predict(inputs(copying))); };
    platform::dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    stepBacked();
    stepCopying();
    std::vector<double> backedTimes, copyingTimes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stepBacked();
        const auto middle = std::chrono::steady_clock::now();
        stepCopying();
        const auto end = std::chrono::steady_clock::now();
        backedTimes.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        copyingTimes.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["backed_ms"] = median(backedTimes);
    state.counters["copying_ms"] = median(copyingTimes);
    platform::dsp::setComputeThreadBudget(0);
}
BENCHMARK(BM_DecoderStep)->ArgName("threads")->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
