// The PocketTTS SentencePiece tokenizer against the SentencePiece library (Debian's
// libsentencepiece) on about 1 MB of text, both loading one 4,001-piece unigram model with an
// identity normaliser. Before timing, our ids are checked against the candidate-by-candidate
// definition; the "tokens" counters show how many ids each side gives (the library does not
// follow the same tie and scoring rules everywhere). "decomposed" runs the same text in NFD,
// where our lookup normalises every accented letter and the library does not.
// Also: chunking 5,000 words at a budget of 50 tokens.
#include <benchmark/benchmark.h>
#include <sentencepiece_processor.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"
#include "platform/text/Unicode.h"
#include "support/pockettts/SentencePieceModels.h"

namespace {

using namespace testsupport::pockettts;

struct Fixture {
    std::string text = syntheticText(1 << 20);
    std::string decomposedText = platform::text::decomposed(text);
    std::string model = sentencePieceModel(vocabularyFor(text, 4001), true);
    korvane::SentencePieceTokenizer ours{model};
    sentencepiece::SentencePieceProcessor library;

    Fixture() {
        if (!library.LoadFromSerializedProto(model).ok()) fail("the library refused the model");
        if (ours.pieces().size() != 4001) fail("the model does not hold 4,001 pieces");
        for (const std::string* input : {&text, &decomposedText})
            if (ours.encode(*input) != referenceEncode(ours, *input)) fail("ids differ from the candidate-by-candidate definition");
    }

    [[noreturn]] static void fail(const char* why) {
        std::fprintf(stderr, "bench_pockettts_tokenizer: %s\n", why);
        std::exit(1);
    }

    const std::string& input(bool decomposed) const { return decomposed ? decomposedText : text; }
};

const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

void BM_Encode1MB(benchmark::State& state) {
    const auto& f = fixture();
    const std::string& text = f.input(state.range(0) != 0);
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto ids = f.ours.encode(text);
        tokens = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_Encode1MB)->ArgName("decomposed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Baseline_LibraryEncode1MB(benchmark::State& state) {
    const auto& f = fixture();
    const std::string& text = f.input(state.range(0) != 0);
    std::size_t tokens = 0;
    for (auto _ : state) {
        std::vector<int> ids;
        (void)f.library.Encode(text, &ids);
        tokens = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_Baseline_LibraryEncode1MB)->ArgName("decomposed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Chunk5000Words(benchmark::State& state) {
    const auto& f = fixture();
    std::string words;
    std::size_t count = 0;
    for (std::size_t at = 0; count < 5000; ++count) {
        const std::size_t space = f.text.find(' ', at);
        words.append(f.text, at, space + 1 - at);
        at = space + 1;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            korvane::PocketTtsSynthesizer::chunkTextWithMetadata(words, f.ours, 50, korvane::PocketTtsLanguage::english));
    state.counters["chunks"] = static_cast<double>(
        korvane::PocketTtsSynthesizer::chunkTextWithMetadata(words, f.ours, 50, korvane::PocketTtsLanguage::english).size());
}
BENCHMARK(BM_Chunk5000Words)->Unit(benchmark::kMillisecond);

}  // namespace
