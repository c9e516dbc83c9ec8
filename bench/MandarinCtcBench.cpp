// The Mandarin CTC recognizer at its real size with random weights: one 15 s window through
// CtcZhCnManager::transcribe (preprocessor, encoder, decoder, greedy decoding), against the floor
// of the three programs' matrix products done directly with the runtime's GEMM on the same
// thread count.
//
// - preprocessor: 257 learned Fourier bins of 512 taps at hop 160 over 240,000 samples, 80 mel
//   bands, log and mean removal: [1, 80, 1501];
// - encoder: three stride-2 convolutions to 188 frames and 24 conformer-style blocks of width
//   1024 (8 heads, feed-forward 4096), about 0.6 B parameters (CTC_ENCODER_BLOCKS sets another
//   block count);
// - decoder: a projection to 7,001 classes and a log-softmax.
//
// The counters are the medians in milliseconds, the median of the ratios and the real-time
// factor; the argument is the compute thread budget.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "NetworkWriter.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnManager.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcZhCnModels.h"

namespace {

using namespace benchsupport;

constexpr int samples = 240000, bands = 80, width = 1024, heads = 8, ffn = 4096, classes = 7001;

int encoderBlocks() {
    const char* blocks = std::getenv("CTC_ENCODER_BLOCKS");
    return blocks ? std::atoi(blocks) : 24;
}

struct Recognizer {
    korvane::CtcZhCnModels models;
    GemmFloor floor;
};

Recognizer& recognizer() {
    static Recognizer built = [] {
        Recognizer r;
        {
            testsupport::TinyBundle bundle("preprocessor");
            NetworkWriter w(bundle, r.floor);
            const Node spectrum = w.conv(w.reshape({"audio_signal", {1, samples}}, {1, 1, samples}), 2 * 257, {512}, {160}, 256, false);
            const Node mel = w.unary(
                "log", w.scalarAdd(w.unary("abs", w.linear(w.transpose(w.power(spectrum), {0, 2, 1}), bands, false)), "0x1.0c6f7ap-20"));
            const Node centred = w.binary("sub", mel, w.reduce("reduce_mean", mel, 1));
            w.op({1, bands, centred.shape[1]}, "transpose(x = " + centred.name + ", perm = " + ints({0, 2, 1}) + ")", "mel");
            w.statement("tensor<int32, [1]> steps = floor_div(x = audio_length, y = int32(160))");
            w.statement("tensor<int32, [1]> mel_length = add(x = steps, y = int32(1))");
            bundle.main("tensor<fp32, [1, 240000]> audio_signal, tensor<int32, [1]> audio_length", w.body(), "mel, mel_length");
            r.models.preprocessor = load(bundle);
        }
        {
            testsupport::TinyBundle bundle("encoder");
            ConformerWriter w(bundle, r.floor, width, heads, ffn);
            Node x = w.subsample({"audio_signal", {1, bands, 1501}});
            for (int b = 0; b < encoderBlocks(); ++b) x = w.block(x);
            w.op(x.shape, "identity(x = " + x.name + ")", "encoder_output");
            bundle.main("tensor<fp32, [1, 80, 1501]> audio_signal, tensor<int32, [1]> length", w.body(), "encoder_output");
            r.models.encoder = load(bundle);
        }
        {
            testsupport::TinyBundle bundle("decoder");
            NetworkWriter w(bundle, r.floor);
            const Node logits = w.linear({"encoder_output", {1, 188, width}}, classes);
            const Node p = w.unary("softmax", logits, ", axis = int32(-1)");
            w.op(p.shape, "log(x = " + p.name + ")", "ctc_logits");
            bundle.main("tensor<fp32, [1, 188, 1024]> encoder_output", w.body(), "ctc_logits");
            r.models.decoder = load(bundle);
        }
        for (int id = 0; id < classes - 1; ++id) r.models.vocabulary.emplace(id, "\u2581" + std::to_string(id));
        return r;
    }();
    return built;
}

void BM_TranscribeWindow(benchmark::State& state) {
    Recognizer& r = recognizer();
    korvane::CtcZhCnManager manager(r.models, korvane::CtcZhCnManager::defaultMaxAudioSamples, 16000);
    const auto audio = randomValues(samples, 5, 0.1f);
    alternate(
        state, [&] { r.floor.run(); }, [&] { benchmark::DoNotOptimize(manager.transcribe(audio).size()); }, 15);
    state.counters["blocks"] = encoderBlocks();
}
BENCHMARK(BM_TranscribeWindow)->ArgName("threads")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
