// CTC decoding and its language model.
//
// Beam search over T = 1,000 frames of V = 1,025 classes (1,024 pieces and the blank), with beams
// 8 and 32 and candidates 8 and 32, with and without a bigram model of 100,000 bigrams; greedy
// decoding of the same frames is the floor. Counter "frames_per_s".
//
// Loading a generated ARPA file of about 100 MB, against reading the same file in the same 64 KiB
// pieces without parsing it (the I/O floor). Counter "MB_per_s"; "peak_MB" is the peak resident
// set of a child process that only loads the file, "idle_MB" that of a child that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"
#include "korvane/asr/parakeet/slidingwindow/ctc/CtcDecoding.h"
#include "support/TemporaryDirectory.h"

namespace {

constexpr int frames = 1000;
constexpr int pieces = 1024;
constexpr int blankId = pieces;

std::string pieceName(int id) {
    return "p" + std::to_string(id);
}

// Every fourth piece starts a word.
const korvane::CtcVocabulary& vocabulary() {
    static const korvane::CtcVocabulary table = [] {
        korvane::CtcVocabulary v;
        for (int id = 0; id < pieces; ++id) v[id] = (id % 4 == 0 ? "\u2581" : "") + pieceName(id);
        return v;
    }();
    return table;
}

// Speech-like frames: mostly blank, a token every few frames, log-softmax over random logits.
const std::vector<std::vector<float>>& logProbs() {
    static const std::vector<std::vector<float>> table = [] {
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        std::uniform_int_distribution<int> token(0, pieces - 1);
        std::vector<std::vector<float>> result(frames, std::vector<float>(pieces + 1));
        for (int t = 0; t < frames; ++t) {
            auto& row = result[t];
            for (float& x : row) x = noise(rng);
            row[t % 3 == 0 ? token(rng) : blankId] += 6.0f;
            row[token(rng)] += 4.0f;  // a competitor
            float largest = row[0];
            for (float x : row) largest = std::max(largest, x);
            double sum = 0;
            for (float x : row) sum += std::exp(x - largest);
            const float logSum = largest + static_cast<float>(std::log(sum));
            for (float& x : row) x -= logSum;
        }
        return result;
    }();
    return table;
}

// Unigrams for the one-piece words and 10,000 two-piece words; 100,000 bigrams among them.
const korvane::ARPALanguageModel& languageModel() {
    static const korvane::ARPALanguageModel model = [] {
        korvane::ARPALanguageModel lm;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> logProb(-6.0f, -0.5f);
        std::uniform_int_distribution<int> piece(0, pieces - 1);
        std::vector<std::string> words;
        for (int id = 0; id < pieces; id += 4) words.push_back(pieceName(id));
        while (words.size() < 256 + 10000) words.push_back(pieceName(piece(rng) / 4 * 4) + pieceName(piece(rng) | 1));
        for (const auto& word : words) lm.unigrams[word] = {logProb(rng), logProb(rng) / 4};
        std::uniform_int_distribution<std::size_t> anyWord(0, 255);  // the common words follow each other
        std::size_t bigrams = 0;
        while (bigrams < 100000) {
            const auto& first = words[anyWord(rng) * 41 % words.size()];
            const auto& second = words[anyWord(rng) + (bigrams % 40) * 256 % words.size()];
            bigrams += lm.bigrams[first].insert_or_assign(second, korvane::ARPALanguageModel::Entry{logProb(rng), 0}).second;
        }
        return lm;
    }();
    return model;
}

void BM_BeamSearch(benchmark::State& state) {
    const int beams = static_cast<int>(state.range(0));
    const int candidates = static_cast<int>(state.range(1));
    const korvane::ARPALanguageModel* lm = state.range(2) ? &languageModel() : nullptr;
    const auto& input = logProbs();
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::ctcBeamSearch(input, vocabulary(), lm, beams, 0.5f, 1.0f, blankId, candidates));
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BeamSearch)->ArgsProduct({{8, 32}, {8, 32}, {0, 1}})->ArgNames({"beams", "candidates", "lm"})->Unit(benchmark::kMillisecond);

void BM_GreedyFloor(benchmark::State& state) {
    const auto& input = logProbs();
    for (auto _ : state) benchmark::DoNotOptimize(korvane::ctcGreedyDecode(input, vocabulary(), blankId));
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GreedyFloor)->Unit(benchmark::kMillisecond);

// About 100 MB: 200,000 unigrams and 3,300,000 bigrams, written once.
const std::filesystem::path& arpaFile() {
    static const testsupport::TemporaryDirectory folder("ravik-arpa-bench");
    static const std::filesystem::path file = [] {
        const auto path = folder / "model.arpa";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> word(0, 199999);
        std::uniform_int_distribution<int> value(1000, 99999);
        const auto number = [&] { return "-" + std::to_string(value(rng) / 10000) + "." + std::to_string(value(rng) % 10000); };
        std::fprintf(out, "\\data\\\nngram 1=200000\nngram 2=3300000\n\n\\1-grams:\n");
        for (int w = 0; w < 200000; ++w) std::fprintf(out, "%s\tword%d\t%s\n", number().c_str(), w, number().c_str());
        std::fprintf(out, "\n\\2-grams:\n");
        for (int b = 0; b < 3300000; ++b) std::fprintf(out, "%s\tword%d\tword%d\n", number().c_str(), word(rng), word(rng));
        std::fprintf(out, "\n\\end\\\n");
        std::fclose(out);
        return path;
    }();
    return file;
}

double fileMegabytes() {
    return static_cast<double>(std::filesystem::file_size(arpaFile())) / 1e6;
}

// The peak resident set, in MB, of a child that runs `work`.
template <typename Work>
double childPeakMegabytes(Work work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ArpaLoad(benchmark::State& state) {
    const double megabytes = fileMegabytes();
    for (auto _ : state) {
        const auto model = korvane::ARPALanguageModel::load(arpaFile());
        benchmark::DoNotOptimize(model.bigrams.size());
    }
    state.counters["MB_per_s"] = benchmark::Counter(megabytes * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = megabytes;
    state.counters["peak_MB"] =
        childPeakMegabytes([] { benchmark::DoNotOptimize(korvane::ARPALanguageModel::load(arpaFile()).unigrams.size()); });
    state.counters["idle_MB"] = childPeakMegabytes([] {});
}
BENCHMARK(BM_ArpaLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ArpaReadFloor(benchmark::State& state) {
    const double megabytes = fileMegabytes();
    std::vector<char> chunk(korvane::ARPALanguageModel::chunkSize);
    for (auto _ : state) {
        const int fd = ::open(arpaFile().c_str(), O_RDONLY);
        std::size_t lines = 0;
        for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;) lines += std::count(chunk.data(), chunk.data() + n, '\n');
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["MB_per_s"] = benchmark::Counter(megabytes * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArpaReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
