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
#include <cstdlib>
#include <fstream>
#include <memory>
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
    std::string name = "p";
    name += std::to_string(id);
    return name;
}

// Every fourth piece starts a word.
const korvane::CtcVocabulary& vocabulary() {
    static const korvane::CtcVocabulary table = [] {
        korvane::CtcVocabulary v;
        for (int id = 0; id < pieces; ++id) v[id] = id % 4 == 0 ? std::string("\u2581").append(pieceName(id)) : pieceName(id);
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

// About 100 MB: 200,000 unigrams and 3,300,000 bigrams (33 after each of 100,000 words), written once.
const std::filesystem::path& arpaFile() {
    static const testsupport::TemporaryDirectory folder("ravik-arpa-bench");
    static const std::filesystem::path file = [] {
        const auto path = folder / "model.arpa";
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> word(0, 199999);
        std::uniform_int_distribution<int> value(1000, 99999);
        char text[32];
        const auto number = [&] {
            std::snprintf(text, sizeof text, "-%d.%d", value(rng) / 10000, value(rng) % 10000);
            return std::string(text);
        };
        std::fprintf(out, "\\data\\\nngram 1=200000\nngram 2=3300000\n\n\\1-grams:\n");
        for (int w = 0; w < 200000; ++w) std::fprintf(out, "%s\tword%d\t%s\n", number().c_str(), w, number().c_str());
        std::fprintf(out, "\n\\2-grams:\n");
        // As ARPA writers list them: grouped by the first word.
        for (int b = 0; b < 3300000; ++b) std::fprintf(out, "%s\tword%d\tword%d\n", number().c_str(), b / 33 * 2, word(rng));
        std::fprintf(out, "\n\\end\\\n");
        std::fclose(out);
        return path;
    }();
    return file;
}

double fileMegabytes() {
    return static_cast<double>(std::filesystem::file_size(arpaFile())) / 1e6;
}

constexpr const char* childVariable = "RAVIK_CTC_BENCH_LOAD";

// The peak resident set (VmHWM), in MB, of this process so far.
double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return -1;
}

// The peak resident set, in MB, of a fresh run of this program that loads the file (or, with an
// empty name, does nothing), as the child reports it.
double childPeakMegabytes(const std::string& file) {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    ::setenv(childVariable, file.c_str(), 1);
    std::FILE* child = ::popen(("'" + program + "'").c_str(), "r");
    ::unsetenv(childVariable);
    if (!child) return -1;
    double megabytes = -1;
    if (std::fscanf(child, "%lf", &megabytes) != 1) megabytes = -1;
    ::pclose(child);
    return megabytes;
}

void BM_ArpaLoad(benchmark::State& state) {
    const double megabytes = fileMegabytes();
    for (auto _ : state) {
        auto model = std::make_unique<korvane::ARPALanguageModel>(korvane::ARPALanguageModel::load(arpaFile()));
        benchmark::DoNotOptimize(model->bigrams.size());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["MB_per_s"] = benchmark::Counter(megabytes * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_MB"] = megabytes;
    state.counters["peak_MB"] = childPeakMegabytes(arpaFile().string());
    state.counters["idle_MB"] = childPeakMegabytes("");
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

int main(int argc, char** argv) {
    if (const char* file = std::getenv(childVariable)) {
        if (*file) benchmark::DoNotOptimize(korvane::ARPALanguageModel::load(file).bigrams.size());
        std::printf("%f\n", peakMegabytes());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
