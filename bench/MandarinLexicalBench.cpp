// The Mandarin front end's table-driven readers.
//
// BM_HmmSegment cuts 1 MiB of synthetic Han text (U+4E00 to U+9FFF, one character in twenty
// without a row) with seeded tables of 20,000 emission rows, written and read back through the
// table files. BM_Baseline_ViterbiOverRows is its floor: the same Viterbi and cut over emission
// rows already looked up, with the character boundaries known. Both report characters per second.
//
// BM_ParsePhrases reads a synthetic phrase dictionary of 400,000 phrases of two to four characters
// with tone-marked readings; BM_ParseSingles a single-character one of 20,000 characters with one
// to three readings. Both report bytes per second.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmm.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"
#include "korvane/tts/mandarin/MandarinFiles.h"
#include "platform/text/Utf8Encoding.h"

namespace {

using Row = korvane::MandarinJiebaHmmTables::Row;

constexpr char32_t firstHan = 0x4E00;
constexpr char32_t lastHan = 0x9FFF;
constexpr std::size_t emissionRows = 20000;
constexpr std::size_t textBytes = 1 << 20;

korvane::MandarinJiebaHmmTables syntheticTables() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> score(-14.0, -2.0);
    const Row start = {-0.26, -3.14e38, -3.14e38, -1.47};
    const std::array<Row, 4> trans = {{{-3.14e38, -0.92, -0.51, -3.14e38},
                                       {-3.14e38, -1.26, -0.33, -3.14e38},
                                       {-0.59, -3.14e38, -3.14e38, -0.81},
                                       {-0.72, -3.14e38, -3.14e38, -0.67}}};
    korvane::MandarinJiebaHmmTables::Emission emit;
    for (std::size_t k = 0; k < emissionRows; ++k) {
        std::string character;
        platform::text::appendUtf8(character, firstHan + static_cast<char32_t>(k));
        emit.emplace(std::move(character), Row{score(rng), score(rng), score(rng), score(rng)});
    }
    // Through the file format, as the model store gets them.
    const auto files = korvane::MandarinJiebaHmmTables(start, trans, emit).encoded();
    return korvane::MandarinJiebaHmmTables(files.start, files.trans, files.emit);
}

const korvane::MandarinJiebaHmm& segmenter() {
    static const korvane::MandarinJiebaHmm hmm(syntheticTables());
    return hmm;
}

// Whole characters up to 1 MiB; every twentieth lies above the rows.
const std::string& hanText() {
    static const std::string text = [] {
        std::mt19937 rng(5);
        std::uniform_int_distribution<std::uint32_t> known(0, emissionRows - 1);
        std::uniform_int_distribution<std::uint32_t> unknown(firstHan + emissionRows, lastHan);
        std::string out;
        out.reserve(textBytes);
        for (std::size_t k = 0; out.size() + 3 <= textBytes; ++k)
            platform::text::appendUtf8(out, k % 20 == 19 ? unknown(rng) : firstHan + known(rng));
        return out;
    }();
    return text;
}

constexpr std::size_t hanCharacters() {
    return textBytes / 3;
}

void BM_HmmSegment(benchmark::State& state) {
    const auto& hmm = segmenter();
    const auto& text = hanText();
    std::size_t words = 0;
    for (auto _ : state) {
        auto found = hmm.segment(text);
        words = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(hanCharacters() * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_HmmSegment)->Unit(benchmark::kMillisecond);

// The floor: rows and boundaries found once, outside the timing; the segmenter's own Viterbi and
// cut, and the words.
void BM_Baseline_ViterbiOverRows(benchmark::State& state) {
    const auto& hmm = segmenter();
    const auto& text = hanText();
    const std::size_t n = hanCharacters();
    constexpr Row unknownRow = {-3.14e38, -3.14e38, -3.14e38, -3.14e38};
    std::vector<const Row*> rows(n);
    for (std::size_t t = 0; t < n; ++t) {
        const Row* row = hmm.tables().emission(std::string_view(text).substr(3 * t, 3));
        rows[t] = row ? row : &unknownRow;
    }
    std::size_t words = 0;
    for (auto _ : state) {
        const auto lengths = hmm.wordLengths(rows);
        std::vector<std::string> found;
        found.reserve(lengths.size());
        std::size_t first = 0;
        for (const std::size_t length : lengths) {
            found.emplace_back(text.substr(3 * first, 3 * length));
            first += length;
        }
        words = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(n * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_Baseline_ViterbiOverRows)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& markedSyllables() {
    static const std::vector<std::string> syllables = {"zhōng", "guó",   "rén",  "mín", "yín",  "háng", "cháng", "zhǎng", "lǜ", "nǚ",
                                                       "xué",   "shēng", "péng", "yǒu", "diàn", "nǎo",  "shì",   "jiè",   "de", "le",
                                                       "hǎo",   "kàn",   "shū",  "wǒ",  "nǐ",   "tā",   "men",   "yī",    "bù", "ér"};
    return syllables;
}

std::vector<std::string> readings(std::mt19937& rng, std::size_t count) {
    std::uniform_int_distribution<std::size_t> syllable(0, markedSyllables().size() - 1);
    std::vector<std::string> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(markedSyllables()[syllable(rng)]);
    return out;
}

const std::string& phraseFile() {
    static const std::string file = [] {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> extra(0, 2);
        std::uniform_int_distribution<std::uint32_t> han(firstHan, lastHan);
        std::string out;
        for (std::size_t k = 0; k < 400000; ++k) {
            // The first two characters make the phrase unique.
            std::string phrase;
            platform::text::appendUtf8(phrase, firstHan + static_cast<char32_t>(k % emissionRows));
            platform::text::appendUtf8(phrase, firstHan + static_cast<char32_t>(k / emissionRows));
            const int more = extra(rng);
            for (int m = 0; m < more; ++m) platform::text::appendUtf8(phrase, han(rng));
            out += testsupport::mandarin::phraseRecord(phrase, readings(rng, 2 + static_cast<std::size_t>(more)));
        }
        return out;
    }();
    return file;
}

const std::string& singleFile() {
    static const std::string file = [] {
        std::mt19937 rng(9);
        std::uniform_int_distribution<std::size_t> count(1, 3);
        std::string out;
        for (std::uint32_t k = 0; k < emissionRows; ++k)
            out += testsupport::mandarin::singleRecord(firstHan + k, readings(rng, count(rng)));
        return out;
    }();
    return file;
}

void BM_ParsePhrases(benchmark::State& state) {
    const auto& file = phraseFile();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto phrases = korvane::MandarinPinyinDict::parsePhrases(file);
        entries = phrases.size();
        benchmark::DoNotOptimize(phrases);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file.size()) * state.iterations());
    state.counters["phrases"] = static_cast<double>(entries);
    state.counters["file MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_ParsePhrases)->Unit(benchmark::kMillisecond);

void BM_ParseSingles(benchmark::State& state) {
    const auto& file = singleFile();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto singles = korvane::MandarinPinyinDict::parseSingles(file);
        entries = singles.size();
        benchmark::DoNotOptimize(singles);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file.size()) * state.iterations());
    state.counters["characters"] = static_cast<double>(entries);
}
BENCHMARK(BM_ParseSingles)->Unit(benchmark::kMillisecond);

}  // namespace
