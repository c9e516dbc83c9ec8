// The Qwen3 recognizer's hot paths against the floor of their matrix products done directly.
//
// BM_Mel30s: the log-mel spectrogram of 30 s against its two products (the transform of every
// frame, 3000 × 402 × 400, and the filterbank, 3000 × 128 × 201) with cblas_sgemm.
//
// BM_EncoderWindow: one audio-encoder window at its real size with random weights: [1, 128, 100]
// through three stride-2 3×3 convolutions of 480 channels to 13 frames, a projection to 896,
// 18 pre-norm transformer blocks of width 896 (14 heads of 64, feed-forward 3584) and a
// projection to 1024, against the floor of its products on the runtime's GEMM.
//
// BM_DecoderPrefill400 and BM_DecoderStep: the stateful decoder at its real size with random
// weights (28 layers of width 1024, 16 query and 8 key/value heads of 128, feed-forward 3072,
// logits over 151,936 tokens, key/value caches of 512 positions held in states and written with
// slice_update at the position the mask gives), fed the way the recognizer feeds it, against the
// floor of its products on the runtime's GEMM. The step's mask grows from one iteration to the
// next, so each step plans a new shape as a transcription's do. Norms are layer norms standing in
// for the model's own; they add no matrix product.
//
// Each of those times the floor and the candidate alternately within every iteration and
// reports their medians in milliseconds (candidate_ms, gemm_floor_ms, whichever library the floor
// uses) and the median of the ratios; the manual time is the candidate's.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "NetworkWriter.h"
#include "korvane/asr/qwen3/Qwen3AsrManager.h"
#include "korvane/asr/qwen3/Qwen3LogMel.h"
#include "korvane/asr/qwen3/Qwen3RoPE.h"
#include "korvane/asr/qwen3/Qwen3StreamingManager.h"
#include "platform/ml/Model.h"

namespace {

using benchsupport::median;
using benchsupport::randomValues;

void BM_Mel30s(benchmark::State& state) {
    constexpr int frames = 3000, fft = 400, bins = 201, bands = 128;
    const auto audio = randomValues(30 * 16000, 3, 0.3f);
    korvane::Qwen3LogMel mel;
    const auto framesIn = randomValues(std::size_t{frames} * fft, 4, 1.0f);
    const auto transform = randomValues(std::size_t{2} * bins * fft, 5, 1.0f);
    const auto filterbank = randomValues(std::size_t{bands} * bins, 6, 0.01f);
    std::vector<float> spectra(std::size_t{frames} * 2 * bins), power(std::size_t{frames} * bins), out(std::size_t{frames} * bands);
    benchsupport::alternate(
        state,
        [&] {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, frames, 2 * bins, fft, 1.0f, framesIn.data(), fft, transform.data(), fft,
                        0.0f, spectra.data(), 2 * bins);
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, frames, bands, bins, 1.0f, power.data(), bins, filterbank.data(), bins,
                        0.0f, out.data(), bands);
            benchmark::DoNotOptimize(out.data());
        },
        [&] { benchmark::DoNotOptimize(mel.compute(audio).data()); }, 30);
}
BENCHMARK(BM_Mel30s)->ArgName("threads")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

namespace ml = platform::ml;
using benchsupport::Node;

constexpr int encoderWidth = 896, encoderHeads = 14, encoderFfn = 3584, encoderBlocks = 18, windowFrames = 13;

Node transformerBlock(benchsupport::ConformerWriter& w, Node x) {
    const int headWidth = encoderWidth / encoderHeads;
    const Node a = w.layerNorm(x);
    auto split = [&](const Node& y) { return w.transpose(w.reshape(y, {1, windowFrames, encoderHeads, headWidth}), {0, 2, 1, 3}); };
    const Node q = split(w.linear(a, encoderWidth)), k = split(w.linear(a, encoderWidth)), v = split(w.linear(a, encoderWidth));
    const Node scores =
        w.matmul({1, encoderHeads, windowFrames, windowFrames}, q, k, true, windowFrames, windowFrames, headWidth, encoderHeads);
    const Node p = w.unary("softmax", w.op(scores.shape, "mul(x = " + scores.name + ", y = fp32(0x1p-3))"), ", axis = int32(-1)");
    const Node context =
        w.matmul({1, encoderHeads, windowFrames, headWidth}, p, v, false, windowFrames, headWidth, windowFrames, encoderHeads);
    x = w.binary("add", x, w.linear(w.reshape(w.transpose(context, {0, 2, 1, 3}), {1, windowFrames, encoderWidth}), encoderWidth));
    const Node h = w.linear(w.unary("gelu", w.linear(w.layerNorm(x), encoderFfn)), encoderWidth);
    return w.binary("add", x, h);
}

int decoderLayers() {
    const char* layers = std::getenv("QWEN3_DECODER_LAYERS");
    return layers ? std::atoi(layers) : 28;
}

constexpr int width = 1024, queryHeads = 16, kvHeads = 8, headWidth = 128, ffn = 3072, vocabulary = 151936, cache = 512;

// The decoder's statements. Sizes that change from call to call (S new positions, E attended)
// are written as "?".
class DecoderWriter : public benchsupport::ConformerWriter {
public:
    DecoderWriter(testsupport::TinyBundle& bundle, benchsupport::GemmFloor& floor)
        : ConformerWriter(bundle, floor, width, queryHeads, ffn) {}

    void line(const std::string& type, const std::string& name, const std::string& expression) {
        statement(type + " " + name + " = " + expression);
    }

    std::string projection(const std::string& x, int in, int out) {
        const std::string name = "p" + std::to_string(count_++);
        line("tensor<fp32, [1, ?, " + std::to_string(out) + "]>", name,
             "linear(x = " + x + ", weight = " + weight({out, in}, std::sqrt(3.0f / static_cast<float>(in))) + ")");
        return name;
    }

    std::string norm(const std::string& x) {
        const std::string name = "n" + std::to_string(count_++);
        line("tensor<fp32, [1, ?, 1024]>", name,
             "layer_norm(x = " + x + ", axes = tensor<int32, [1]>([-1]), gamma = " + constant({width}, std::vector<float>(width, 1.0f)) +
                 ", epsilon = fp32(0x1.0c6f7ap-20))");
        return name;
    }

    // x [1, ?, heads, 128] rotated by the position inputs.
    std::string rotate(const std::string& x, int heads) {
        const std::string n = "r" + std::to_string(count_++), h = std::to_string(heads);
        const std::string type = "tensor<fp32, [1, ?, " + h + ", 128]>", halfType = "tensor<fp32, [1, ?, " + h + ", 64]>";
        line(halfType, n + "_lo",
             "slice_by_index(x = " + x + ", begin = " + benchsupport::ints({0, 0, 0, 0}) +
                 ", end = " + benchsupport::ints({1, 0, heads, 64}) + ", end_mask = tensor<bool, [4]>([false, true, false, false]))");
        line(halfType, n + "_hi",
             "slice_by_index(x = " + x + ", begin = " + benchsupport::ints({0, 0, 0, 64}) +
                 ", end = " + benchsupport::ints({1, 0, heads, 128}) + ", end_mask = tensor<bool, [4]>([false, true, false, false]))");
        line(halfType, n + "_neg", "mul(x = " + n + "_hi, y = fp32(-0x1p+0))");
        line(type, n + "_half", "concat(values = (" + n + "_neg, " + n + "_lo), axis = int32(3))");
        line(type, n + "_c", "mul(x = " + x + ", y = cos4)");
        line(type, n + "_s", "mul(x = " + n + "_half, y = sin4)");
        line(type, n, "add(x = " + n + "_c, y = " + n + "_s)");
        return n;
    }

    std::string layer(int l, const std::string& x) {
        const std::string n = "l" + std::to_string(l) + "_", index = std::to_string(l);
        const std::string a = norm(x);
        line("tensor<fp32, [1, ?, 16, 128]>", n + "q4",
             "reshape(x = " + projection(a, width, queryHeads * headWidth) +
                 ", shape = " + benchsupport::ints({1, -1, queryHeads, headWidth}) + ")");
        line("tensor<fp32, [1, ?, 8, 128]>", n + "k4",
             "reshape(x = " + projection(a, width, kvHeads * headWidth) + ", shape = " + benchsupport::ints({1, -1, kvHeads, headWidth}) +
                 ")");
        line("tensor<fp32, [1, ?, 8, 128]>", n + "v4",
             "reshape(x = " + projection(a, width, kvHeads * headWidth) + ", shape = " + benchsupport::ints({1, -1, kvHeads, headWidth}) +
                 ")");
        const std::string q = rotate(n + "q4", queryHeads), k = rotate(n + "k4", kvHeads);
        // Queries as [1, 8, 2, S, 128]: the two query heads of each key/value head side by side.
        line("tensor<fp32, [1, ?, 8, 2, 128]>", n + "q5",
             "reshape(x = " + q + ", shape = " + benchsupport::ints({1, -1, kvHeads, 2, headWidth}) + ")");
        line("tensor<fp32, [1, 8, 2, ?, 128]>", n + "qh", "transpose(x = " + n + "q5, perm = " + benchsupport::ints({0, 2, 3, 1, 4}) + ")");
        line("tensor<fp32, [1, 8, ?, 128]>", n + "kh", "transpose(x = " + k + ", perm = " + benchsupport::ints({0, 2, 1, 3}) + ")");
        line("tensor<fp32, [1, 8, ?, 128]>", n + "vh", "transpose(x = " + n + "v4, perm = " + benchsupport::ints({0, 2, 1, 3}) + ")");
        // The caches: this call's rows written at [E − S, E); all 512 rows attended, the ones from E
        // on masked, so no shape depends on the data.
        std::string attended[2];
        for (int c = 0; c < 2; ++c) {
            const std::string kind = c == 0 ? "k" : "v", state = kind + "_cache_" + index, rows = c == 0 ? n + "kh" : n + "vh";
            line("tensor<fp32, [1, 8, 512, 128]>", n + kind + "_old", "read_state(input = " + state + ")");
            line("tensor<fp32, [1, 8, 512, 128]>", n + kind + "_new",
                 "slice_update(x = " + n + kind + "_old, update = " + rows + ", begin = write_begin, end = write_end)");
            line("tensor<fp32, [1, 8, 512, 128]>", n + kind + "_kept",
                 "coreml_update_state(state = " + state + ", value = " + n + kind + "_new)");
            line("tensor<fp32, [1, 8, 1, 512, 128]>", n + kind + "_5",
                 "expand_dims(x = " + n + kind + "_kept, axes = " + benchsupport::ints({2}) + ")");
            attended[c] = n + kind + "_5";
        }
        line("tensor<fp32, [1, 8, 2, ?, 512]>", n + "s", "matmul(x = " + n + "qh, y = " + attended[0] + ", transpose_y = bool(true))");
        line("tensor<fp32, [1, 8, 2, ?, 512]>", n + "scaled", "mul(x = " + n + "s, y = fp32(0x1.6a09e6p-4))");
        line("tensor<fp32, [1, 8, 2, ?, 512]>", n + "masked", "add(x = " + n + "scaled, y = full_mask)");
        line("tensor<fp32, [1, 8, 2, ?, 512]>", n + "p", "softmax(x = " + n + "masked, axis = int32(-1))");
        line("tensor<fp32, [1, 8, 2, ?, 128]>", n + "ctx", "matmul(x = " + n + "p, y = " + attended[1] + ")");
        line("tensor<fp32, [1, ?, 8, 2, 128]>", n + "ctx_t",
             "transpose(x = " + n + "ctx, perm = " + benchsupport::ints({0, 3, 1, 2, 4}) + ")");
        line("tensor<fp32, [1, ?, 2048]>", n + "ctx_m", "reshape(x = " + n + "ctx_t, shape = " + benchsupport::ints({1, -1, 2048}) + ")");
        line("tensor<fp32, [1, ?, 1024]>", n + "r1",
             "add(x = " + x + ", y = " + projection(n + "ctx_m", queryHeads * headWidth, width) + ")");
        const std::string f = norm(n + "r1");
        const std::string gate = projection(f, width, ffn), up = projection(f, width, ffn);
        line("tensor<fp32, [1, ?, 3072]>", n + "act", "silu(x = " + gate + ")");
        line("tensor<fp32, [1, ?, 3072]>", n + "gated", "mul(x = " + n + "act, y = " + up + ")");
        line("tensor<fp32, [1, ?, 1024]>", n + "r2", "add(x = " + n + "r1, y = " + projection(n + "gated", ffn, width) + ")");
        return n + "r2";
    }

    void program(int layers) {
        // Where this call's rows go: E − S from the mask's width and the rows fed.
        line("tensor<fp32, [1, 1, 1, ?]>", "mask_row",
             "slice_by_index(x = attention_mask, begin = " + benchsupport::ints({0, 0, 0, 0}) +
                 ", end = " + benchsupport::ints({1, 1, 1, 0}) + ", end_mask = tensor<bool, [4]>([false, false, false, true]))");
        line("tensor<fp32, [1, 1, 1, ?]>", "mask_zero", "mul(x = mask_row, y = fp32(0x0p+0))");
        line("tensor<fp32, [1, 1, 1, ?]>", "mask_one", "add(x = mask_zero, y = fp32(0x1p+0))");
        line("tensor<fp32, [1, 1, 1, 1]>", "e_4",
             "reduce_sum(x = mask_one, axes = " + benchsupport::ints({3}) + ", keep_dims = bool(true))");
        line("tensor<fp32, [1]>", "e_f", "reshape(x = e_4, shape = " + benchsupport::ints({1}) + ")");
        line("tensor<fp32, [1, ?, 1]>", "col",
             "slice_by_index(x = position_cos, begin = " + benchsupport::ints({0, 0, 0}) + ", end = " + benchsupport::ints({1, 0, 1}) +
                 ", end_mask = tensor<bool, [3]>([false, true, false]))");
        line("tensor<fp32, [1, ?, 1]>", "col_zero", "mul(x = col, y = fp32(0x0p+0))");
        line("tensor<fp32, [1, ?, 1]>", "col_one", "add(x = col_zero, y = fp32(0x1p+0))");
        line("tensor<fp32, [1, 1, 1]>", "s_3", "reduce_sum(x = col_one, axes = " + benchsupport::ints({1}) + ", keep_dims = bool(true))");
        line("tensor<fp32, [1]>", "s_f", "reshape(x = s_3, shape = " + benchsupport::ints({1}) + ")");
        line("tensor<fp32, [1]>", "start_f", "sub(x = e_f, y = s_f)");
        line("tensor<int32, [1]>", "start", "cast(x = start_f, dtype = string(\"int32\"))");
        line("tensor<int32, [1]>", "e", "cast(x = e_f, dtype = string(\"int32\"))");
        line("tensor<int32, [4]>", "write_begin",
             "concat(values = (tensor<int32, [2]>([0, 0]), start, tensor<int32, [1]>([0])), axis = int32(0))");
        line("tensor<int32, [4]>", "write_end",
             "concat(values = (tensor<int32, [2]>([1, 8]), e, tensor<int32, [1]>([128])), axis = int32(0))");
        // The mask over all 512 positions: the given one in its first E columns, blocked from E on.
        line("tensor<int32, [1]>", "s", "cast(x = s_f, dtype = string(\"int32\"))");
        line("tensor<fp32, [1, ?, 512]>", "zeros3", "tile(x = col_zero, reps = " + benchsupport::ints({1, 1, 512}) + ")");
        line("tensor<fp32, [1, 1, ?, 512]>", "zeros4", "reshape(x = zeros3, shape = " + benchsupport::ints({1, 1, -1, 512}) + ")");
        line("tensor<int32, [4]>", "mask_end", "concat(values = (tensor<int32, [2]>([1, 1]), s, e), axis = int32(0))");
        line("tensor<fp32, [1, 1, ?, 512]>", "placed",
             "slice_update(x = zeros4, update = attention_mask, begin = " + benchsupport::ints({0, 0, 0, 0}) + ", end = mask_end)");
        std::vector<float> columns(cache);
        for (int j = 0; j < cache; ++j) columns[static_cast<std::size_t>(j)] = static_cast<float>(j);
        line("tensor<bool, [512]>", "beyond", "greater_equal(x = " + constant({cache}, columns) + ", y = e_f)");
        line("tensor<fp32, [512]>", "tail", "select(cond = beyond, a = fp32(-0x1.dcd65p+29), b = fp32(0x0p+0))");
        line("tensor<fp32, [1, 1, ?, 512]>", "full_mask", "add(x = placed, y = tail)");
        line("tensor<fp32, [1, ?, 1, 128]>", "cos4", "reshape(x = position_cos, shape = " + benchsupport::ints({1, -1, 1, 128}) + ")");
        line("tensor<fp32, [1, ?, 1, 128]>", "sin4", "reshape(x = position_sin, shape = " + benchsupport::ints({1, -1, 1, 128}) + ")");
        std::string x = "hidden_states";
        for (int l = 0; l < layers; ++l) x = layer(l, x);
        const std::string last = "last_row";
        line("tensor<fp32, [1, 1, 1024]>", last,
             "slice_by_index(x = " + norm(x) + ", begin = " + benchsupport::ints({0, -1, 0}) +
                 ", end = " + benchsupport::ints({1, 0, 1024}) + ", end_mask = tensor<bool, [3]>([false, true, false]))");
        line("tensor<fp32, [1, 1, 151936]>", "scores",
             "linear(x = " + last + ", weight = " + weight({vocabulary, width}, std::sqrt(3.0f / width)) + ")");
        // Random weights never choose the end token: from call (S − 15) / 4 of a transcription on
        // (S its prompt length, a quarter token per audio vector) the end token is pushed to the top.
        line("tensor<fp32, [1, 1]>", "calls_before", "read_state(input = calls)");
        line("tensor<fp32, [1, 1]>", "limit_before", "read_state(input = limit)");
        line("tensor<bool, [1, 1]>", "first_call", "equal(x = calls_before, y = fp32(0x0p+0))");
        line("tensor<fp32, [1, 1]>", "s11", "reshape(x = s_f, shape = " + benchsupport::ints({1, 1}) + ")");
        line("tensor<fp32, [1, 1]>", "audio_vectors", "sub(x = s11, y = fp32(0x1.ep+3))");
        line("tensor<fp32, [1, 1]>", "quarter", "mul(x = audio_vectors, y = fp32(0x1p-2))");
        line("tensor<fp32, [1, 1]>", "limit_now", "select(cond = first_call, a = quarter, b = limit_before)");
        line("tensor<bool, [1, 1]>", "stopping", "greater_equal(x = calls_before, y = limit_now)");
        line("tensor<fp32, [1, 1]>", "push", "select(cond = stopping, a = fp32(0x1.388p+13), b = fp32(0x0p+0))");
        line("tensor<fp32, [1, 1, 1]>", "push3", "reshape(x = push, shape = " + benchsupport::ints({1, 1, 1}) + ")");
        std::vector<float> end(vocabulary, 0.0f);
        end[151645] = 1.0f;
        line("tensor<fp32, [1, 1, 151936]>", "end_bonus", "mul(x = " + constant({1, 1, vocabulary}, end) + ", y = push3)");
        line("tensor<fp32, [1, 1, 151936]>", "logits", "add(x = scores, y = end_bonus)");
        line("tensor<fp32, [1, 1]>", "calls_after", "add(x = calls_before, y = fp32(0x1p+0))");
        line("tensor<fp32, [1, 1]>", "calls_kept", "coreml_update_state(state = calls, value = calls_after)");
        line("tensor<fp32, [1, 1]>", "limit_kept", "coreml_update_state(state = limit, value = limit_now)");
    }

    static std::string parameters(int layers) {
        std::string p =
            "tensor<fp32, [1, ?, 1024]> hidden_states, tensor<fp32, [1, ?, 128]> position_cos, tensor<fp32, [1, ?, 128]> "
            "position_sin, tensor<fp32, [1, 1, ?, ?]> attention_mask";
        for (int l = 0; l < layers; ++l) {
            for (const char* kind : {"k", "v"})
                p += ", state<tensor<fp32, [1, 8, 512, 128]>> " + std::string(kind) + "_cache_" + std::to_string(l);
        }
        return p + ", state<tensor<fp32, [1, 1]>> calls, state<tensor<fp32, [1, 1]>> limit";
    }

private:
    int count_ = 0;
};

// The model folder every benchmark loads from: both models at their real size (about 3 GB of
// weights), a sparse embedding table of the real size and a vocabulary of one piece per token.
struct ModelSet {
    testsupport::TemporaryDirectory folder{"ravik-bench-qwen3"};
    benchsupport::GemmFloor encoderFloor;
    int layers = decoderLayers();
};

void writeEmbeddings(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    const std::uint32_t header[2] = {vocabulary, width};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.close();
    std::filesystem::resize_file(file, 8 + std::uint64_t{vocabulary} * width * 2);
}

ModelSet& modelSet() {
    static ModelSet m;
    static const bool written = [] {
        {
            testsupport::TinyBundle bundle("qwen3_asr_audio_encoder_v2");
            benchsupport::ConformerWriter w(bundle, m.encoderFloor, encoderWidth, encoderHeads, encoderFfn);
            Node x = w.reshape({"mel_input", {1, 128, 100}}, {1, 1, 128, 100});
            for (int i = 0; i < 3; ++i) x = w.conv(x, 480, {3, 3}, {2, 2}, 1, true);
            x = w.reshape(w.transpose(x, {0, 3, 1, 2}), {1, windowFrames, 480 * x.shape[2]});
            x = w.linear(x, encoderWidth);
            for (int b = 0; b < encoderBlocks; ++b) x = transformerBlock(w, x);
            x = w.linear(w.unary("gelu", w.linear(w.layerNorm(x), encoderWidth)), 1024);
            w.op(x.shape, "identity(x = " + x.name + ")", "audio_features");
            bundle.main("tensor<fp32, [1, 128, 100]> mel_input", w.body(), "audio_features");
            bundle.writeTo(m.folder.path());
        }
        {
            benchsupport::GemmFloor unused;
            testsupport::TinyBundle bundle("qwen3_asr_decoder_stateful");
            DecoderWriter writer(bundle, unused);
            writer.program(m.layers);
            bundle.main(DecoderWriter::parameters(m.layers), writer.body(), "logits");
            bundle.shapeRange("hidden_states", {{1, 1}, {1, cache}, {width, width}});
            bundle.shapeRange("position_cos", {{1, 1}, {1, cache}, {headWidth, headWidth}});
            bundle.shapeRange("position_sin", {{1, 1}, {1, cache}, {headWidth, headWidth}});
            bundle.shapeRange("attention_mask", {{1, 1}, {1, 1}, {1, cache}, {1, cache}});
            bundle.writeTo(m.folder.path());
        }
        writeEmbeddings(m.folder / "qwen3_asr_embeddings.bin");
        nlohmann::json pieces = nlohmann::json::object();
        for (int id = 0; id < vocabulary; ++id) pieces["w" + std::to_string(id)] = id;
        std::ofstream(m.folder / "vocab.json") << pieces.dump();
        return true;
    }();
    (void)written;
    return m;
}

struct Decoder {
    std::shared_ptr<ml::Model> model;
    int layers = 0;
};

Decoder& decoder() {
    static Decoder built{ml::Model::load(modelSet().folder / "qwen3_asr_decoder_stateful.mlmodelc"), modelSet().layers};
    return built;
}

benchsupport::Network& audioEncoder() {
    static benchsupport::Network built{ml::Model::load(modelSet().folder / "qwen3_asr_audio_encoder_v2.mlmodelc"), modelSet().encoderFloor};
    return built;
}

void BM_EncoderWindow(benchmark::State& state) {
    auto& e = audioEncoder();
    ml::MultiArray mel({1, 128, 100}, ml::MultiArrayDataType::float32);
    const auto values = randomValues(mel.count(), 12, 1.0f);
    std::copy(values.begin(), values.end(), mel.data<float>());
    const ml::DictionaryFeatureProvider inputs({{"mel_input", mel}});
    benchsupport::alternate(
        state, [&] { e.floor.run(); }, [&] { benchmark::DoNotOptimize(e.model->predict(inputs).featureNames().size()); }, 1);
}
BENCHMARK(BM_EncoderWindow)->ArgName("threads")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The products of one call of S new positions attending E, on packed weights.
benchsupport::GemmFloor decoderFloor(int layers, std::size_t s, std::size_t e) {
    benchsupport::GemmFloor floor;
    for (int l = 0; l < layers; ++l) {
        floor.add(s, queryHeads * headWidth, width);
        floor.add(s, kvHeads * headWidth, width, 2);
        floor.add(s, width, queryHeads * headWidth);
        floor.add(s, ffn, width, 2);
        floor.add(s, width, ffn);
        floor.add(s, e, headWidth, queryHeads);  // scores
        floor.add(s, headWidth, e, queryHeads);  // context
    }
    floor.add(1, vocabulary, width);
    return floor;
}

ml::MultiArray filled(ml::MultiArray::Shape shape, const std::vector<float>& values) {
    ml::MultiArray array(std::move(shape), ml::MultiArrayDataType::float32);
    std::copy(values.begin(), values.end(), array.data<float>());
    return array;
}

ml::DictionaryFeatureProvider decoderInputs(std::size_t start, std::size_t rows) {
    static const korvane::Qwen3RoPE rope;
    const auto positions = rope.computeRange(static_cast<std::int64_t>(start), static_cast<std::int64_t>(rows));
    ml::MultiArray mask =
        start == 0 ? korvane::Qwen3AsrManager::createPrefillMask(rows) : korvane::Qwen3AsrManager::createDecodeMask(start + rows);
    return ml::DictionaryFeatureProvider({
        {"hidden_states", filled({1, rows, width}, randomValues(rows * width, 21, 1.0f))},
        {"position_cos", filled({1, rows, headWidth}, positions.cos)},
        {"position_sin", filled({1, rows, headWidth}, positions.sin)},
        {"attention_mask", mask},
    });
}

void BM_DecoderPrefill400(benchmark::State& state) {
    Decoder& d = decoder();
    auto floor = decoderFloor(d.layers, 400, 400);
    const auto inputs = decoderInputs(0, 400);
    benchsupport::alternate(
        state, [&] { floor.run(); },
        [&] {
            const auto cacheState = d.model->makeState();
            benchmark::DoNotOptimize(d.model->predict(inputs, *cacheState).featureNames().size());
        },
        30);
}
BENCHMARK(BM_DecoderPrefill400)->ArgName("threads")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecoderStep(benchmark::State& state) {
    Decoder& d = decoder();
    auto floor = decoderFloor(d.layers, 1, 450);
    const auto cacheState = d.model->makeState();
    d.model->predict(decoderInputs(0, 400), *cacheState);
    std::size_t position = 400;
    benchsupport::alternate(
        state, [&] { floor.run(); },
        [&] {
            // Positions 400 to 510 in turn: every step a mask one wider than the last.
            const auto inputs = decoderInputs(position, 1);
            benchmark::DoNotOptimize(d.model->predict(inputs, *cacheState).featureNames().size());
            position = position == 510 ? 400 : position + 1;
        },
        1);
}
BENCHMARK(BM_DecoderStep)->ArgName("threads")->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The streaming recognizer on 60 s of noise fed in 2 s pieces, then finished: every piece after
// the first second re-transcribes the buffer (at most 30 s), so the work grows to the cap.
void BM_Streaming60s(benchmark::State& state) {
    auto asr = std::make_shared<korvane::Qwen3AsrManager>();
    asr->loadModels(modelSet().folder.path(), ml::ComputeUnits::cpuOnly);
    const auto audio = randomValues(60 * 16000, 8, 0.1f);
    std::vector<double> times;
    std::size_t transcriptions = 0;
    for (auto _ : state) {
        korvane::Qwen3StreamingManager streaming(asr);
        transcriptions = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t offset = 0; offset < audio.size(); offset += 2 * 16000) {
            if (streaming.addAudio(std::span<const float>(audio).subspan(offset, 2 * 16000))) ++transcriptions;
        }
        benchmark::DoNotOptimize(streaming.finish().transcript.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["rtf"] = median(times) / 60;
    state.counters["transcriptions"] = static_cast<double>(transcriptions);
}
BENCHMARK(BM_Streaming60s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
