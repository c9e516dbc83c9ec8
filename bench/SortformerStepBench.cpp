// One streaming step of the Sortformer diarizer at the real model's size, through a stand-in
// program with the model's inputs and outputs and random weights (about 55 M): the chunk's
// 14 frames of 8 x 128 mel values projected 1024 -> 512, then 17 pre-norm layers of width 512 over
// the 242 rows of speaker cache, FIFO and chunk (8-head attention, a 2048-wide feed-forward
// block) and a 4-slot head, its predictions packed valid cache rows and FIFO rows first.
//
// BM_ProcessStep adds one chunk's audio and times process(), with full memories, alternately
// with the floor: the same cblas_sgemm calls on buffers of their own on the same threads. It
// reports the medians in milliseconds and the median of the ratios; the manual time is the
// step's. BM_RealTimeFactor streams 60 s in 100 ms pieces and reports seconds per audio second.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "korvane/diarizer/sortformer/SortformerDiarizer.h"
#include "platform/ml/Model.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/ProgramBuilder.h"
#include "support/ml/TinyBundle.h"

namespace {

namespace ml = platform::ml;
using korvane::SortformerConfig;
using korvane::SortformerDiarizer;
using korvane::SortformerModels;

constexpr int layers = 17, width = 512, heads = 8, headWidth = 64, ffn = 2048, rows = 242, chunkRows = 14, cacheRows = 188, fifoRows = 40,
              projected = 1024, slots = 4;

using testsupport::ints;
using testsupport::randomValues;
using testsupport::tensor;

class StandInWriter {
public:
    explicit StandInWriter(testsupport::TinyBundle& bundle) : bundle_(bundle) {}

    std::string body() {
        line(tensor({1, chunkRows, projected}) + " frames = reshape(x = chunk, shape = " + ints({1, chunkRows, projected}) + ")");
        const std::string embs = project("chunk_pre_encoder_embs_out", "frames", chunkRows, projected, width);
        line(tensor({1}, "int32") + " chunk_pre_encoder_lengths_out = floor_div(x = chunk_lengths, y = int32(8))");
        line(tensor({1, rows, width}) + " x0 = concat(values = (spkcache, fifo, " + embs + "), axis = int32(1))");
        std::string x = "x0";
        for (int l = 0; l < layers; ++l) x = layer(l, x);
        const std::string logits = project("head", norm("final", x), rows, width, slots);
        line(tensor({1, rows, slots}) + " probs = sigmoid(x = " + logits + ")");
        // The valid cache rows, the valid FIFO rows, then the chunk's frames, gathered into an
        // output of fixed shape (the rows after them repeat the last frame): a shape that followed
        // the length inputs would make every prediction plan its memory again.
        std::vector<int> order(rows);
        for (int i = 0; i < rows; ++i) order[static_cast<std::size_t>(i)] = i;
        const std::string flags = tensor({rows}, "bool"), indices = tensor({rows}, "int32"), one = tensor({1}, "int32");
        line(indices + " order = const()[val = " + ints(order) + "]");
        line(one + " held = add(x = spkcache_lengths, y = fifo_lengths)");
        line(flags + " in_cache = less(x = order, y = spkcache_lengths)");
        line(flags + " in_fifo = less(x = order, y = held)");
        line(indices + " fifo_shift = sub(x = order, y = spkcache_lengths)");
        line(indices + " fifo_rows = add(x = fifo_shift, y = int32(" + std::to_string(cacheRows) + "))");
        line(indices + " chunk_shift = sub(x = order, y = held)");
        line(indices + " chunk_from = add(x = chunk_shift, y = int32(" + std::to_string(cacheRows + fifoRows) + "))");
        line(indices + " chunk_rows = minimum(x = chunk_from, y = int32(" + std::to_string(rows - 1) + "))");
        line(indices + " later = select(cond = in_fifo, a = fifo_rows, b = chunk_rows)");
        line(indices + " source = select(cond = in_cache, a = order, b = later)");
        line(tensor({1, rows, slots}) + " speaker_preds_out = gather(x = probs, indices = source, axis = int32(1))");
        return body_;
    }

private:
    void line(const std::string& statement) { body_ += "        " + statement + ";\n"; }

    std::string weight(const std::string& name, const std::vector<int>& shape) {
        std::size_t count = 1;
        for (int d : shape) count *= static_cast<std::size_t>(d);
        bundle_.weights(name, randomValues(count, seed_++, shape.size() == 1 ? 0.1f : 1.0f / std::sqrt(static_cast<float>(shape[1]))));
        line(tensor(shape) + " " + name + "_w = const()[val = " + tensor(shape) + "(${" + name + "})]");
        return name + "_w";
    }

    std::string project(const std::string& name, const std::string& x, int count, int in, int out) {
        const std::string w = weight(name + "_weight", {out, in}), b = weight(name + "_bias", {out});
        line(tensor({1, count, out}) + " " + name + " = linear(x = " + x + ", weight = " + w + ", bias = " + b + ")");
        return name;
    }

    std::string norm(const std::string& name, const std::string& x) {
        const std::string gamma = weight(name + "_gamma", {width}), beta = weight(name + "_beta", {width});
        line(tensor({1, rows, width}) + " " + name + " = layer_norm(x = " + x + ", axes = tensor<int32, [1]>([-1]), gamma = " + gamma +
             ", beta = " + beta + ", epsilon = fp32(0x1.4f8b58p-17))");
        return name;
    }

    std::string split(const std::string& x) {
        line(tensor({1, rows, heads, headWidth}) + " " + x + "_4 = reshape(x = " + x + ", shape = " + ints({1, rows, heads, headWidth}) +
             ")");
        line(tensor({1, heads, rows, headWidth}) + " " + x + "_h = transpose(x = " + x + "_4, perm = " + ints({0, 2, 1, 3}) + ")");
        return x + "_h";
    }

    std::string layer(int l, const std::string& x) {
        const std::string n = "l" + std::to_string(l) + "_";
        const std::string a = norm(n + "ln1", x);
        const std::string q = split(project(n + "q", a, rows, width, width));
        const std::string k = split(project(n + "k", a, rows, width, width));
        const std::string v = split(project(n + "v", a, rows, width, width));
        line(tensor({1, heads, rows, rows}) + " " + n + "s = matmul(x = " + q + ", y = " + k + ", transpose_y = bool(true))");
        line(tensor({1, heads, rows, rows}) + " " + n + "scaled = mul(x = " + n + "s, y = fp32(0.125))");
        line(tensor({1, heads, rows, rows}) + " " + n + "p = softmax(x = " + n + "scaled, axis = int32(-1))");
        line(tensor({1, heads, rows, headWidth}) + " " + n + "c = matmul(x = " + n + "p, y = " + v + ")");
        line(tensor({1, rows, heads, headWidth}) + " " + n + "t = transpose(x = " + n + "c, perm = " + ints({0, 2, 1, 3}) + ")");
        line(tensor({1, rows, width}) + " " + n + "m = reshape(x = " + n + "t, shape = " + ints({1, rows, width}) + ")");
        const std::string o = project(n + "o", n + "m", rows, width, width);
        line(tensor({1, rows, width}) + " " + n + "r1 = add(x = " + x + ", y = " + o + ")");
        const std::string f = norm(n + "ln2", n + "r1");
        const std::string up = project(n + "up", f, rows, width, ffn);
        line(tensor({1, rows, ffn}) + " " + n + "act = relu(x = " + up + ")");
        const std::string down = project(n + "down", n + "act", rows, ffn, width);
        line(tensor({1, rows, width}) + " " + n + "r2 = add(x = " + n + "r1, y = " + down + ")");
        return n + "r2";
    }

    testsupport::TinyBundle& bundle_;
    std::string body_;
    unsigned seed_ = 1;
};

// The same matrix products on buffers of their own.
class SgemmFloor {
public:
    SgemmFloor() {
        add(chunkRows, width, projected, true, 1);
        for (int l = 0; l < layers; ++l) {
            for (int i = 0; i < 4; ++i) add(rows, width, width, true, 1);  // q, k, v, o
            add(rows, rows, headWidth, true, heads);                       // scores
            add(rows, headWidth, rows, false, heads);                      // context
            add(rows, ffn, width, true, 1);
            add(rows, width, ffn, true, 1);
        }
        add(rows, slots, width, true, 1);
    }

    void run() {
        for (auto& p : products_) {
            for (int h = 0; h < p.count; ++h) {
                const std::size_t aSize = static_cast<std::size_t>(p.m) * p.k, bSize = static_cast<std::size_t>(p.k) * p.n,
                                  cSize = static_cast<std::size_t>(p.m) * p.n;
                cblas_sgemm(CblasRowMajor, CblasNoTrans, p.transposeB ? CblasTrans : CblasNoTrans, p.m, p.n, p.k, 1.0f,
                            p.a.data() + h * aSize, p.k, p.b.data() + h * bSize, p.transposeB ? p.k : p.n, 0.0f, p.c.data() + h * cSize,
                            p.n);
            }
            benchmark::DoNotOptimize(p.c.data());
        }
    }

private:
    struct Product {
        int m, n, k;
        bool transposeB;
        int count;
        std::vector<float> a, b, c;
    };
    void add(int m, int n, int k, bool transposeB, int count) {
        const auto c = static_cast<std::size_t>(count);
        products_.push_back({m, n, k, transposeB, count, randomValues(c * m * k, seed_++, 1.0f), randomValues(c * k * n, seed_++, 0.05f),
                             std::vector<float>(c * m * n)});
    }
    std::vector<Product> products_;
    unsigned seed_ = 1000;
};

std::shared_ptr<ml::Model> standIn() {
    static const std::shared_ptr<ml::Model> model = [] {
        testsupport::TemporaryDirectory dir("ravik-bench-sortformer");
        testsupport::TinyBundle bundle("Sortformer_v2.1");
        StandInWriter writer(bundle);
        const std::string body = writer.body();
        bundle.main(
            "tensor<fp32, [1, 112, 128]> chunk, tensor<int32, [1]> chunk_lengths, tensor<fp32, [1, 188, 512]> spkcache, "
            "tensor<int32, [1]> spkcache_lengths, tensor<fp32, [1, 40, 512]> fifo, tensor<int32, [1]> fifo_lengths",
            body, "speaker_preds_out, chunk_pre_encoder_embs_out, chunk_pre_encoder_lengths_out");
        return bundle.load(dir.path());
    }();
    return model;
}

// Speech-like audio: a few drifting partials and a little noise.
std::vector<float> audio(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * 16000));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 16000;
        const double pitch = 150 + 60 * std::sin(0.7 * t);
        samples[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * pitch * t) + 0.1 * std::sin(2 * M_PI * 3 * pitch * t)) + noise(random);
    }
    return samples;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ProcessStep(benchmark::State& state) {
    const auto config = SortformerConfig::defaultConfig();
    SortformerDiarizer diarizer(config);
    diarizer.initialize(SortformerModels(config, standIn(), 0));
    // Enough audio that the speaker cache is full before timing (the FIFO then cycles between 11
    // and 40 rows; the program runs over all 242 rows either way).
    const auto samples = audio(60);
    const std::size_t primed = 20 * 16000, step = static_cast<std::size_t>(config.coreFrames() * config.melStride);
    diarizer.process(std::span<const float>(samples).first(primed), std::nullopt);
    if (diarizer.state().spkcacheLength != cacheRows) {
        state.SkipWithError("the speaker cache did not fill");
        return;
    }
    SgemmFloor floor;
    std::vector<double> stepTimes, floorTimes, ratios;
    std::size_t at = primed;
    for (auto _ : state) {
        if (at + step > samples.size()) at = primed;
        diarizer.addAudio(std::span<const float>(samples).subspan(at, step));
        at += step;
        const auto floorStart = std::chrono::steady_clock::now();
        floor.run();
        const auto stepStart = std::chrono::steady_clock::now();
        auto update = diarizer.process();
        const auto stepEnd = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(update);
        const double floorSeconds = std::chrono::duration<double>(stepStart - floorStart).count();
        const double stepSeconds = std::chrono::duration<double>(stepEnd - stepStart).count();
        state.SetIterationTime(stepSeconds);
        floorTimes.push_back(floorSeconds * 1e3);
        stepTimes.push_back(stepSeconds * 1e3);
        ratios.push_back(stepSeconds / floorSeconds);
    }
    state.counters["step_ms"] = median(stepTimes);
    state.counters["sgemm_floor_ms"] = median(floorTimes);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ProcessStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(10.0);

void BM_RealTimeFactor(benchmark::State& state) {
    const auto config = SortformerConfig::defaultConfig();
    const auto samples = audio(60);
    const std::size_t piece = 1600;
    for (auto _ : state) {
        SortformerDiarizer diarizer(config);
        diarizer.initialize(SortformerModels(config, standIn(), 0));
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < samples.size(); at += piece) {
            diarizer.process(std::span<const float>(samples).subspan(at, std::min(piece, samples.size() - at)), std::nullopt);
        }
        diarizer.finalizeSession();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["rtf"] = seconds / 60.0;
    }
}
BENCHMARK(BM_RealTimeFactor)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
