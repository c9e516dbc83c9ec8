// PocketTtsManager::synthesize on 10 s of speech (125 frames) through stand-in programs of the
// real size with random weights, against the floor of the same matrix products done directly
// with the runtime's GEMM on packed weights, on the same thread count. The text has eight words,
// whose budget is 125 frames, and the end-of-speech head's bias of -100 keeps its logit below
// the threshold, so every run makes all 125.
//
// - cond_step and flowlm_step: pre-norm transformer layers of width 1024 (16 heads of 64, fused
//   query/key/value projection, feed-forward of 4096 with GELU) that write this step's keys and
//   values into their [2, 1, 512, 16, 64] caches at the position input with slice_update and
//   attend over all 512 positions with the later ones masked. flowlm_step also projects the
//   32-value latent (NaN rows replaced by bos_emb) to 1024 and ends in a norm and the
//   end-of-speech head. 6 layers, and 24 in the second case.
// - flow_decoder: 1024 -> 512 condition plus a time embedding of (s, t), the latent 32 -> 512,
//   six adaptive-norm residual blocks of width 512 and a 512 -> 32 velocity; 8 runs a frame.
// - mimi_decoder: the 24 named streaming states; 32 -> 512, a transposed convolution x2, two
//   attention layers of width 512 (8 heads, feed-forward 2048) over 256-position caches, a
//   causal convolution of kernel 7, three transposed convolutions (512 -> 256 x8, 256 -> 128
//   x10, 128 -> 64 x12) each with a residual block of two causal kernel-3 convolutions, and a
//   kernel-7 convolution to the 1920 samples of the frame.
//
// The voice is a built-in one whose cache snapshot holds 125 positions; the text's tokens are
// prefilled through cond_step before the first frame. BM_Synthesize10s reports the medians of
// the manager and the floor in milliseconds, the median of their ratios, the real-time factor,
// the time to the first frame of synthesizeStreaming with its floor, and the parameter counts.
// The argument is the compute thread budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/tts/pockettts/PocketTtsManager.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsMimiKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"
#include "platform/ml/PredictionOptions.h"
#include "support/TemporaryDirectory.h"
#include "support/pockettts/ConstantsPack.h"
#include "support/pockettts/SentencePieceModels.h"
#include "support/pockettts/VoiceFiles.h"

namespace {

using namespace benchsupport;
namespace fs = std::filesystem;
namespace names = korvane::ModelNames::PocketTTS;
using korvane::PocketTtsLanguage;

constexpr int width = 1024, heads = 16, headWidth = 64, ffn = 4096, capacity = 512, latent = 32;
constexpr int frames = 125, flowRuns = 8, voicePositions = 125;
constexpr int mimiWidth = 512, mimiHeads = 8, mimiFfn = 2048, mimiCapacity = 256;
const std::string text = "Kari tomé lusa nevo zéga piro düen anthe.";

class PocketWriter : public ConformerWriter {
public:
    PocketWriter(testsupport::TinyBundle& bundle, GemmFloor& floor) : ConformerWriter(bundle, floor, width, heads, ffn) {}

    Node cast(const Node& x, const std::string& type) {
        return op(x.shape, "cast(x = " + x.name + ", dtype = string(\"" + type + "\"))", {}, type);
    }

    Node slice(const Node& x, const std::vector<int>& begin, const std::vector<int>& end) {
        std::vector<int> shape;
        for (std::size_t i = 0; i < begin.size(); ++i) shape.push_back(end[i] - begin[i]);
        return op(shape, "slice_by_index(x = " + x.name + ", begin = " + ints(begin) + ", end = " + ints(end) + ")");
    }

    Node concat(const std::vector<Node>& parts, int axis, const std::string& name = {}) {
        std::vector<int> shape = parts.front().shape;
        shape[static_cast<std::size_t>(axis)] = 0;
        std::string values;
        for (const auto& part : parts) {
            shape[static_cast<std::size_t>(axis)] += part.shape[static_cast<std::size_t>(axis)];
            values += (values.empty() ? "" : ", ") + part.name;
        }
        return op(shape, "concat(values = (" + values + "), axis = int32(" + std::to_string(axis) + "))", name);
    }

    // 0, 1, ... as floats, compared with positions to mask the cache rows not yet written.
    Node ramp(int n) {
        std::vector<float> values(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = static_cast<float>(i);
        return {constant({n}, values), {n}};
    }

    struct Attention {
        Node context, cache;
    };

    // Writes `rows` new keys and values at `position` (a [1] float) into the cache
    // [2, 1, positions, heads, 64] and attends over every cached position up to each row's own.
    Attention attend(const Node& qkv, const Node& cache, const Node& position, int rows, int headCount, const std::string& cacheName,
                     bool withAttention = true) {
        const int w = headCount * headWidth, positions = cache.shape[2];
        const Node start = cast(position, "int32");
        const Node after = op({1}, "add(x = " + start.name + ", y = int32(" + std::to_string(rows) + "))", {}, "int32");
        const Node begin =
            op({5}, "concat(values = (" + ints({0, 0}) + ", " + start.name + ", " + ints({0, 0}) + "), axis = int32(0))", {}, "int32");
        const Node end =
            op({5}, "concat(values = (" + ints({2, 1}) + ", " + after.name + ", " + ints({headCount, headWidth}) + "), axis = int32(0))",
               {}, "int32");
        const auto piece = [&](int from) {
            return reshape(slice(qkv, {0, 0, from}, {1, rows, from + w}), {1, 1, rows, headCount, headWidth});
        };
        const Node update = concat({piece(w), piece(2 * w)}, 0);
        const Node written =
            op(cache.shape,
               "slice_update(x = " + cache.name + ", update = " + update.name + ", begin = " + begin.name + ", end = " + end.name + ")",
               cacheName);
        if (!withAttention) return {{}, written};
        // Both planes in one transposed copy [2, heads, positions, 64]; each product runs over
        // both and keeps the plane it needs, which costs less than copying the planes apart.
        const Node planes = transpose(reshape(written, {2, positions, headCount, headWidth}), {0, 2, 1, 3});
        const Node q = transpose(reshape(slice(qkv, {0, 0, 0}, {1, rows, w}), {1, rows, headCount, headWidth}), {0, 2, 1, 3});
        const auto products = static_cast<std::size_t>(2 * headCount);
        const Node both = matmul({2, headCount, rows, positions}, q, planes, true, static_cast<std::size_t>(rows),
                                 static_cast<std::size_t>(positions), headWidth, products);
        const Node scores = slice(both, {0, 0, 0, 0}, {1, headCount, rows, positions});
        // Row r sees the positions up to position + r.
        std::vector<float> offsets(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) offsets[static_cast<std::size_t>(r)] = static_cast<float>(r);
        const Node limit = binary("add", reshape(position, {1, 1}), Node{constant({rows, 1}, offsets), {rows, 1}});
        const Node later = op({rows, positions}, "greater(x = " + ramp(positions).name + ", y = " + limit.name + ")", {}, "bool");
        const Node mask = op({rows, positions}, "select(cond = " + later.name + ", a = fp32(-10000), b = fp32(0))");
        const Node scaled = op(scores.shape, "mul(x = " + scores.name + ", y = fp32(0.125))");
        const Node p = unary("softmax", binary("add", scaled, mask), ", axis = int32(-1)");
        const Node mixed = matmul({2, headCount, rows, headWidth}, p, planes, false, static_cast<std::size_t>(rows), headWidth,
                                  static_cast<std::size_t>(positions), products);
        const Node context = slice(mixed, {1, 0, 0, 0}, {2, headCount, rows, headWidth});
        return {reshape(transpose(context, {0, 2, 1, 3}), {1, rows, w}), written};
    }

    // One pre-norm layer. Without `full` only the cache write is kept: nothing reads the rest.
    Node layer(const Node& x, int index, int rows, int headCount, int feedForward, const std::string& cacheName, const Node& position,
               bool full = true) {
        const int w = x.shape.back();
        const std::string i = std::to_string(index);
        const Node qkv = linear(layerNorm(x), 3 * w);
        const Attention a =
            attend(qkv, {"cache" + i, {2, 1, capacityOf(rows), headCount, headWidth}}, position, rows, headCount, cacheName, full);
        if (!full) return x;
        const Node attended = binary("add", x, linear(a.context, w));
        const Node up = unary("gelu", linear(layerNorm(attended), feedForward));
        return binary("add", attended, linear(up, w));
    }

    // Steps write one row into 512 positions, the Mimi layers two into 256.
    static int capacityOf(int rows) { return rows == 1 ? capacity : mimiCapacity; }
};

std::string cacheParameters(int layers) {
    std::string text;
    for (int i = 0; i < layers; ++i) {
        text += ", " + tensor({2, 1, capacity, heads, headWidth}) + " cache" + std::to_string(i) + ", tensor<fp32, [1]> position" +
                std::to_string(i);
    }
    return text;
}

// The layers' caches and positions out; returns the output names.
std::string transformerLayers(PocketWriter& w, Node x, int layers, bool lastFull, Node* out) {
    std::string returns;
    for (int i = 0; i < layers; ++i) {
        const Node position{"position" + std::to_string(i), {1}};
        const std::string cacheName = "new_cache_" + std::to_string(2 * i + 1) + "_update";
        x = w.layer(x, i, 1, heads, ffn, cacheName, position, lastFull || i + 1 < layers);
        const std::string positionName = "var_" + std::to_string(100 + 7 * i);
        w.op({1}, "add(x = " + position.name + ", y = fp32(1))", positionName);
        returns += (returns.empty() ? "" : ", ") + cacheName + ", " + positionName;
    }
    *out = x;
    return returns;
}

testsupport::TinyBundle condStep(GemmFloor& floor, int layers) {
    testsupport::TinyBundle bundle{std::string(names::condStep)};
    PocketWriter w(bundle, floor);
    Node x;
    const std::string returns = transformerLayers(w, {"conditioning", {1, 1, width}}, layers, false, &x);
    bundle.main(tensor({1, 1, width}) + " conditioning" + cacheParameters(layers), w.body(), returns);
    return bundle;
}

testsupport::TinyBundle flowlmStep(GemmFloor& floor, int layers) {
    testsupport::TinyBundle bundle{std::string(names::flowlmStep)};
    PocketWriter w(bundle, floor);
    const Node missing = w.op({1, 1, latent}, "not_equal(x = sequence, y = sequence)", {}, "bool");
    const Node frame = w.op({1, 1, latent}, "select(cond = " + missing.name +
                                                ", a = " + w.reshape({"bos_emb", {latent}}, {1, 1, latent}).name + ", b = sequence)");
    Node x;
    const std::string returns = transformerLayers(w, w.linear(frame, width), layers, true, &x);
    const Node out = w.layerNorm(x);
    w.op(out.shape, "identity(x = " + out.name + ")", "transformer_out");
    w.op({1, 1, 1}, "identity(x = " + w.linear(out, 1, true, {-100.0f}).name + ")", "eos_logit");
    bundle.main(tensor({1, 1, latent}) + " sequence, " + tensor({latent}) + " bos_emb" + cacheParameters(layers), w.body(),
                "transformer_out, eos_logit, " + returns);
    return bundle;
}

testsupport::TinyBundle flowDecoder(GemmFloor& floor) {
    constexpr int hidden = 512, blocks = 6;
    testsupport::TinyBundle bundle{std::string(names::flowDecoder)};
    PocketWriter w(bundle, floor);
    const Node time = w.linear(w.concat({{"s", {1, 1}}, {"t", {1, 1}}}, 1), hidden);
    const Node condition = w.unary("silu", w.binary("add", w.linear({"transformer_out", {1, width}}, hidden), time));
    Node h = w.linear({"latent", {1, latent}}, hidden);
    for (int b = 0; b < blocks; ++b) {
        const Node modulation = w.linear(condition, 2 * hidden);
        const Node scale = w.scalarAdd(w.slice(modulation, {0, 0}, {1, hidden}), "1.0");
        const Node shift = w.slice(modulation, {0, hidden}, {1, 2 * hidden});
        const Node normed = w.binary("add", w.binary("mul", w.layerNorm(h), scale), shift);
        h = w.binary("add", h, w.linear(w.unary("silu", w.linear(normed, hidden)), hidden));
    }
    const Node velocity = w.linear(w.layerNorm(h), latent);
    w.op(velocity.shape, "identity(x = " + velocity.name + ")", "velocity");
    bundle.main("tensor<fp32, [1, 1024]> transformer_out, tensor<fp32, [1, 32]> latent, tensor<fp32, [1, 1]> s, tensor<fp32, [1, 1]> t",
                w.body(), "velocity");
    return bundle;
}

// The Mimi decoder's states. Next values get generated names numbered in the fixed state order,
// so that discovery pairs those of one shape as written; flags pass through under their own.
struct MimiStates {
    std::string parameters, returns;

    Node input(const std::string& name, const std::vector<int>& shape) {
        parameters += ", " + tensor(shape) + " " + name;
        return {name, shape};
    }
    std::string output(const std::string& state) {
        const auto& order = korvane::PocketTtsMimiKeys::stateOrder();
        const auto index = std::find(order.begin(), order.end(), state) - order.begin();
        const std::string name = "var_" + std::to_string(1000 + index);
        returns += ", " + name;
        return name;
    }
    void flag(const std::string& name) {
        input(name, {1});
        returns += ", " + name;
    }
};

// A causal convolution over the state's columns and the new ones; the state keeps the last
// kernel - 1 columns.
Node streamingConv(PocketWriter& w, MimiStates& states, const std::string& name, const Node& x, int out, int kernel) {
    const Node prev = states.input(name + "_prev", {1, x.shape[1], kernel - 1});
    states.flag(name + "_first");
    const Node full = w.concat({prev, x}, 2);
    const int length = full.shape[2];
    w.op(prev.shape, "identity(x = " + w.slice(full, {0, 0, length - kernel + 1}, {1, x.shape[1], length}).name + ")",
         states.output(prev.name));
    return w.conv(full, out, {kernel}, {1}, 0, false);
}

// A transposed convolution whose overlap with the next frame waits in the state.
Node streamingConvTranspose(PocketWriter& w, MimiStates& states, const std::string& name, const Node& x, int out, int kernel, int stride) {
    const Node partial = states.input(name, {1, out, kernel - stride});
    const Node full = w.convTranspose(x, out, kernel, stride, 0);
    const int length = x.shape[2] * stride;
    const Node padded = w.op(
        full.shape, "pad(x = " + partial.name + ", pad = " + ints({0, length}) + ", mode = string(\"constant\"), constant_val = fp32(0))");
    const Node sum = w.binary("add", full, padded);
    w.op(partial.shape, "identity(x = " + w.slice(sum, {0, 0, length}, {1, out, length + kernel - stride}).name + ")", states.output(name));
    return w.slice(sum, {0, 0, 0}, {1, out, length});
}

Node residual(PocketWriter& w, MimiStates& states, int index, const Node& x) {
    const std::string n = "res" + std::to_string(index);
    const Node half = streamingConv(w, states, n + "_conv0", w.unary("silu", x), x.shape[1] / 2, 3);
    return w.binary("add", x, streamingConv(w, states, n + "_conv1", w.unary("silu", half), x.shape[1], 3));
}

testsupport::TinyBundle mimiDecoder(GemmFloor& floor) {
    testsupport::TinyBundle bundle{std::string(names::mimiDecoder)};
    PocketWriter w(bundle, floor);
    MimiStates states;
    const Node z = w.reshape(w.linear({"latent", {1, latent}}, mimiWidth), {1, mimiWidth, 1});
    Node x = streamingConvTranspose(w, states, "upsample_partial", z, mimiWidth, 4, 2);  // [1, 512, 2]
    Node rows = w.transpose(x, {0, 2, 1});
    for (int l = 0; l < 2; ++l) {
        const std::string n = "attn" + std::to_string(l);
        const Node cache = states.input(n + "_cache", {2, 1, mimiCapacity, mimiHeads, headWidth});
        const std::string cacheOut = states.output(cache.name);
        const Node offset = states.input(n + "_offset", {1});
        const Node qkv = w.linear(w.layerNorm(rows), 3 * mimiWidth);
        const auto a = w.attend(qkv, cache, offset, 2, mimiHeads, cacheOut);
        w.op({1}, "add(x = " + offset.name + ", y = fp32(2))", states.output(offset.name));
        const Node attended = w.binary("add", rows, w.linear(a.context, mimiWidth));
        rows = w.binary("add", attended, w.linear(w.unary("gelu", w.linear(w.layerNorm(attended), mimiFfn)), mimiWidth));
    }
    x = streamingConv(w, states, "conv0", w.transpose(rows, {0, 2, 1}), mimiWidth, 7);
    const int stages[][3] = {{256, 16, 8}, {128, 20, 10}, {64, 24, 12}};
    for (int s = 0; s < 3; ++s) {
        x = streamingConvTranspose(w, states, "convtr" + std::to_string(s) + "_partial", w.unary("silu", x), stages[s][0], stages[s][1],
                                   stages[s][2]);
        x = residual(w, states, s, x);
    }
    const Node audio = streamingConv(w, states, "conv_final", w.unary("silu", x), 1, 7);
    w.op(audio.shape, "identity(x = " + audio.name + ")", "audio");
    bundle.main(tensor({1, latent}) + " latent" + states.parameters, w.body(), "audio" + states.returns);
    return bundle;
}

struct Pack {
    testsupport::TemporaryDirectory folder{"ravik-bench-pockettts"};
    GemmFloor cond, flowlm, flow, mimi;
    double condParameters = 0, flowlmParameters = 0, flowParameters = 0, mimiParameters = 0;
    int textTokens = 0;
};

// The pack as the store finds it in the cache folder, so the manager loads it without a hub.
std::unique_ptr<Pack> writePack(PocketTtsLanguage language) {
    auto pack = std::make_unique<Pack>();
    const int layers = korvane::transformerLayers(language);
    const fs::path root = pack->folder / "Models/pocket-tts" / korvane::repoSubdirectory(language);
    const auto write = [&](const testsupport::TinyBundle& bundle) {
        bundle.writeTo(root);
        return static_cast<double>(bundle.blobs().bytes().size()) / 4;
    };
    pack->condParameters = write(condStep(pack->cond, layers));
    pack->flowlmParameters = write(flowlmStep(pack->flowlm, layers));
    pack->flowParameters = write(flowDecoder(pack->flow));
    pack->mimiParameters = write(mimiDecoder(pack->mimi));

    namespace pt = testsupport::pockettts;
    pt::ConstantsPack constants;
    constants.bosEmbedding = randomValues(latent, 7, 1.0f);
    constants.textEmbedTable = randomValues(std::size_t{4001} * width, 8, 1.0f);
    constants.pieces = pt::vocabularyFor(pt::syntheticText(1 << 18) + text, 4001);
    constants.bosBeforeVoice = randomValues(width, 9, 1.0f);
    constants.voiceFiles["alba"] =
        pt::voiceFile(std::vector<std::int64_t>(static_cast<std::size_t>(layers), voicePositions), voicePositions);
    pt::writeConstantsPack(root, constants);

    const auto tokenizer = pt::tokenizerOf(constants.pieces);
    const auto normalized = korvane::PocketTtsSynthesizer::normalizeText(text, false, language);
    pack->textTokens = static_cast<int>(tokenizer.encode(normalized.text).size());
    return pack;
}

void synthesize10s(benchmark::State& state, PocketTtsLanguage language) {
    korvane::ModelRegistry::setBaseURL("http://127.0.0.1:1");  // everything is on disk
    const auto pack = writePack(language);
    korvane::PocketTtsManager manager("alba", language, pack->folder.path());
    manager.initialize();

    const auto floorFrame = [&] {
        pack->flowlm.run();
        pack->flow.run(flowRuns);
        pack->mimi.run();
    };
    std::int64_t produced = 0;
    alternate(
        state,
        [&] {
            pack->cond.run(static_cast<std::size_t>(pack->textTokens));
            for (int f = 0; f < frames; ++f) floorFrame();
        },
        [&] {
            const auto result = manager.synthesizeDetailed(text);
            benchmark::DoNotOptimize(result.audio.data());
            produced = result.frameCount;
        },
        static_cast<double>(frames) * 0.08);

    // The first frame of a stream, and its floor: the text's prefill and one frame.
    dsp::setComputeThreadBudget(static_cast<std::size_t>(state.range(0)));
    std::vector<double> first, firstFloor;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pack->cond.run(static_cast<std::size_t>(pack->textTokens));
        floorFrame();
        const auto streamStart = std::chrono::steady_clock::now();
        const auto stream = manager.synthesizeStreaming(text);
        if (!stream.next()) state.SkipWithError("no frame");
        const auto end = std::chrono::steady_clock::now();
        firstFloor.push_back(std::chrono::duration<double, std::milli>(streamStart - start).count());
        first.push_back(std::chrono::duration<double, std::milli>(end - streamStart).count());
        stream.cancel();
    }
    dsp::setComputeThreadBudget(0);
    state.counters["frames"] = static_cast<double>(produced);
    state.counters["text_tokens"] = pack->textTokens;
    state.counters["first_frame_ms"] = median(first);
    state.counters["first_frame_floor_ms"] = median(firstFloor);
    state.counters["cond_params_M"] = pack->condParameters / 1e6;
    state.counters["flowlm_params_M"] = pack->flowlmParameters / 1e6;
    state.counters["flow_params_M"] = pack->flowParameters / 1e6;
    state.counters["mimi_params_M"] = pack->mimiParameters / 1e6;
}

void BM_Synthesize10s(benchmark::State& state) {
    synthesize10s(state, PocketTtsLanguage::english);
}
BENCHMARK(BM_Synthesize10s)->ArgName("threads")->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Synthesize10s24Layers(benchmark::State& state) {
    synthesize10s(state, PocketTtsLanguage::german24L);
}
BENCHMARK(BM_Synthesize10s24Layers)->ArgName("threads")->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

namespace {

namespace ml = platform::ml;

// Each program alone against its own floor, 40 runs: where the time goes. Program 0 is
// flowlm_step fed the same caches each run, 1 flow_decoder, 2 mimi_decoder, 3 flowlm_step with its
// caches double-buffered through output backings, and 4 flowlm_step with each cache the backing of
// its own update, as the synthesizer runs it.
void BM_Programs(benchmark::State& state) {
    const auto pack = writePack(PocketTtsLanguage::english);
    const fs::path root = pack->folder / "Models/pocket-tts/v2/english";
    const auto flowlm = ml::Model::load(root / names::flowlmStepFile(korvane::PocketTtsPrecision::fp16));
    const auto flow = ml::Model::load(root / names::flowDecoderFile);
    const auto mimi = ml::Model::load(root / names::mimiDecoderFile);
    const auto array = [](const std::vector<std::size_t>& shape, float value) {
        ml::MultiArray a(shape, ml::MultiArrayDataType::float32);
        for (std::size_t i = 0; i < a.count(); ++i) a.data<float>()[i] = value;
        return a;
    };
    const int which = static_cast<int>(state.range(1));
    std::map<std::string, ml::FeatureValue> inputs;
    std::vector<ml::MultiArray> spares;
    const bool flowlmCase = which == 0 || which >= 3;
    if (flowlmCase) {
        for (int i = 0; which == 3 && i < 6; ++i) spares.push_back(array({2, 1, 512, 16, 64}, 0.0f));
        inputs.emplace("sequence", array({1, 1, 32}, 0.1f));
        inputs.emplace("bos_emb", array({32}, 0.2f));
        for (int i = 0; i < 6; ++i) {
            inputs.emplace("cache" + std::to_string(i), array({2, 1, 512, 16, 64}, 0.0f));
            inputs.emplace("position" + std::to_string(i), array({1}, 200));
        }
    } else if (which == 1) {
        inputs.emplace("transformer_out", array({1, 1024}, 0.1f));
        inputs.emplace("latent", array({1, 32}, 0.1f));
        inputs.emplace("s", array({1, 1}, 0.1f));
        inputs.emplace("t", array({1, 1}, 0.2f));
    } else {
        inputs.emplace("latent", array({1, 32}, 0.1f));
        for (const auto& input : mimi->description().inputs) {
            if (input.name == "latent") continue;
            std::vector<std::size_t> shape;
            for (const auto& d : input.multiArrayConstraint->shape) shape.push_back(*d);
            inputs.emplace(input.name, array(shape, 0.0f));
        }
    }
    const ml::Model& model = flowlmCase ? *flowlm : which == 1 ? *flow : *mimi;
    GemmFloor& floor = flowlmCase ? pack->flowlm : which == 1 ? pack->flow : pack->mimi;
    constexpr int runs = 40;
    alternate(
        state, [&] { floor.run(runs); },
        [&] {
            for (int r = 0; r < runs; ++r) {
                ml::PredictionOptions options;
                for (std::size_t i = 0; i < spares.size(); ++i)
                    options.outputBackings.emplace("new_cache_" + std::to_string(2 * i + 1) + "_update", spares[i]);
                for (int i = 0; which == 4 && i < 6; ++i)
                    options.outputBackings.emplace("new_cache_" + std::to_string(2 * i + 1) + "_update",
                                                   *inputs.at("cache" + std::to_string(i)).multiArrayValue());
                const auto result = model.predict(ml::DictionaryFeatureProvider(inputs), options);
                for (std::size_t i = 0; i < spares.size(); ++i) {
                    const std::string key = "cache" + std::to_string(i);
                    auto previous = *inputs.at(key).multiArrayValue();
                    inputs.insert_or_assign(key, spares[i]);
                    spares[i] = previous;
                }
                benchmark::DoNotOptimize(result);
            }
        },
        1.0);
}
BENCHMARK(BM_Programs)
    ->ArgNames({"threads", "program"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({1, 4})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
