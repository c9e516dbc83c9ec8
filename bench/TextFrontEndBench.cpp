// The text front ends on texts of the hostile shapes (no word breaks, Han, digits, a tag opened
// before a long run of blanks, a date of a million digits, runs of abbreviations and of
// initials, invalid UTF-8 mixed with long runs of combining marks) from 16 KB to 2 MB. Per front
// end and shape: the time at 16 KB and at 2 MB, the time ratio per doubling of the input (the
// mean over the seven doublings, and the worst one: 2 is linear, 4 quadratic; the target is at
// most 2.3), and the growth of the peak resident set over the 2 MB run. Each time is the best of
// a few runs, in processor time of the process.
//
// Supertonic-3: chunking and the pieces that fit, as its manager does. PocketTTS: chunking at 50
// tokens of a one-token-per-character vocabulary, and normalising each chunk. Magpie: chunking.
// SSML: processing. Mandarin: number normalisation, and Kokoro's Mandarin front end over a small
// dictionary. StyleTTS2: phonemizing up to its largest bucket, 256 ids, with the tests' tiny English G2P
// model, which Kokoro's English front end runs word by word in the same way (up to its
// 510-phoneme limit) inside its synthesis. With the application: its formatting rules, all on.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "korvane/shared/SystemInfo.h"
#include "korvane/tts/g2p/G2PModel.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinNumberNormalizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "korvane/tts/ssml/SSMLProcessor.h"
#include "korvane/tts/styletts2/pipeline/StyleTTS2Phonemizer.h"
#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "support/HostileTexts.h"
#include "support/TemporaryDirectory.h"
#include "support/kokoro/G2PPrograms.h"
#include "support/pockettts/SentencePieceModels.h"
#ifdef RAVIK_FORMATTING_RULES
#include "velto/core/FormattingRules.h"
#endif

namespace {

struct FrontEnd {
    const char* name;
    std::function<std::size_t(const std::string&)> run;  // returns a size, so nothing is optimised away
};

const korvane::SentencePieceTokenizer& characters() {
    static const auto tokenizer = testsupport::pockettts::characterTokenizer();
    return tokenizer;
}

const korvane::MandarinG2P& mandarin() {
    static const korvane::MandarinG2P g2p(
        korvane::MandarinPinyinDict({{"\u4e16\u754c", {"sh\u00ec", "ji\u00e8"}}},
                                    {{U'\u4e2d', {"zh\u014dng"}}, {U'\u4e16', {"sh\u00ec"}}, {U'\u754c', {"ji\u00e8"}}}),
        korvane::MandarinCustomLexicon());
    return g2p;
}

// The tiny English G2P model, loaded from a cache folder of its own.
korvane::G2PModel& englishG2P() {
    static korvane::G2PModel* model = [] {
        static testsupport::TemporaryDirectory home;
        setenv("HOME", home.path().c_str(), 1);
        testsupport::g2p::writeEnglishFolder(home.path() / ".cache/korvane/Models/kokoro");
        auto* loaded = new korvane::G2PModel();
        loaded->ensureModelsAvailable();
        return loaded;
    }();
    return *model;
}

// The front ends that may refuse a text do so with their typed errors; the time until then counts.
template <typename Call>
std::size_t orRefused(Call call) {
    try {
        return call();
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<FrontEnd> frontEnds() {
    return {
        {"supertonic3",
         [](const std::string& text) {
             std::size_t pieces = 0;
             for (const auto& chunk : korvane::Supertonic3TextChunker::chunk(text, 110))
                 pieces += korvane::Supertonic3UnicodeProcessor::fittingPieces(chunk, "en").size();
             return pieces;
         }},
        {"pockettts",
         [](const std::string& text) {
             namespace Synth = korvane::PocketTtsSynthesizer;
             std::size_t bytes = 0;
             for (const auto& chunk : Synth::chunkTextWithMetadata(text, characters(), 50, korvane::PocketTtsLanguage::english))
                 bytes += Synth::normalizeText(chunk.text, chunk.isMidSentence, korvane::PocketTtsLanguage::english).text.size();
             return bytes;
         }},
        {"magpie", [](const std::string& text) { return korvane::MagpieChunker::chunk(text, korvane::MagpieLanguage::english).size(); }},
        {"ssml", [](const std::string& text) { return korvane::SSMLProcessor::process(text).text.size(); }},
        {"mandarin numbers", [](const std::string& text) { return korvane::MandarinNumberNormalizer::normalize(text).size(); }},
        {"mandarin g2p", [](const std::string& text) { return orRefused([&] { return mandarin().phonemize(text).size(); }); }},
        {"styletts2 g2p",
         [](const std::string& text) {
             const korvane::StyleTTS2Phonemizer phonemizer({}, {}, &englishG2P());
             return orRefused([&] { return phonemizer.phonemize(text, {}, 256).size(); });
         }},
#ifdef RAVIK_FORMATTING_RULES
        {"formatting rules",
         [](const std::string& text) {
             constexpr velto::FormattingProfile::Rules every{true, true, true, true, true, true};
             return velto::FormattingRules::apply(every, text).size();
         }},
#endif
    };
}

// The process's processor time: on a shared machine it varies far less than the wall clock.
double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double seconds(const FrontEnd& frontEnd, const std::string& text, int runs) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = processorSeconds();
        volatile std::size_t sink = frontEnd.run(text);
        (void)sink;
        best = std::min(best, processorSeconds() - start);
    }
    return best;
}

// Restarts the peak resident set from the current one.
void resetPeak() {
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

double peakMegabytes() {
    return double(korvane::SystemInfo::peakResidentMemoryBytes().value_or(0)) / (1024.0 * 1024.0);
}

}  // namespace

// Arguments, when given, name the front ends or the shapes to run (all of either when none is named).
int main(int argc, char** argv) {
    // Blocks of every size come from the heap and stay with the process between runs: otherwise
    // the allocator maps and unmaps the largest ones on every run, and the largest size pays page
    // faults the smaller ones do not.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::vector<std::string> chosen(argv + 1, argv + argc);
    const auto named = [&](const std::string& name) { return std::find(chosen.begin(), chosen.end(), name) != chosen.end(); };
    const auto shapes = testsupport::hostileTexts(1);
    const auto all = frontEnds();
    const bool anyFrontEnd = std::any_of(all.begin(), all.end(), [&](const FrontEnd& f) { return named(f.name); });
    const bool anyShape = std::any_of(shapes.begin(), shapes.end(), [&](const auto& shape) { return named(shape.shape); });
    constexpr std::size_t smallest = 16 << 10;
    constexpr std::size_t largest = 2 << 20;
    std::printf("%-17s %-36s %10s %10s %12s %12s %14s\n", "front end", "shape", "16KB ms", "2MB ms", "mean ratio", "worst ratio",
                "peak +MB 2MB");
    for (const auto& frontEnd : all) {
        if (anyFrontEnd && !named(frontEnd.name)) continue;
        for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
            if (anyShape && !named(shapes[shape].shape)) continue;
            std::vector<double> times;
            double peak = 0;
            const char* name = "";
            for (std::size_t bytes = smallest; bytes <= largest; bytes *= 2) {
                const auto text = testsupport::hostileTexts(bytes)[shape];
                name = text.shape;
                times.push_back(seconds(frontEnd, text.text, bytes >= largest / 4 ? 2 : 5));
                if (bytes == largest) {
                    // Free memory goes back to the system first, so the run's own growth shows.
                    malloc_trim(0);
                    resetPeak();
                    const double before = peakMegabytes();
                    frontEnd.run(text.text);
                    peak = peakMegabytes() - before;
                }
            }
            double worst = 0;
            for (std::size_t i = 1; i < times.size(); ++i) worst = std::max(worst, times[i] / times[i - 1]);
            const double mean = std::pow(times.back() / times.front(), 1.0 / double(times.size() - 1));
            std::printf("%-17s %-36s %10.2f %10.2f %12.2f %12.2f %14.1f   ms:", frontEnd.name, name, times.front() * 1e3,
                        times.back() * 1e3, mean, worst, peak);
            for (double time : times) std::printf(" %.1f", time * 1e3);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
