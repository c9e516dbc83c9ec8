// BK-tree search against the linear scan it replaces (the same edit distance against every key)
// over 1,000 and 10,000 terms at maximum distances 1 to 3; target: the tree within half the
// scan's time at 10,000 terms and distance 2. And ctcTokenRescore on a 15 s window (188 frames of
// 80 ms × 1,025 classes) of 40 words with 10, 100 and 1,000 terms; target: 1,000 terms within
// 150 ms on one core.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BKTree.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "korvane/shared/StringUtils.h"
#include "support/LetterTokenizer.h"

namespace {

constexpr const char* letterTokenizer = testsupport::letterTokenizerJson;

// Pronounceable words of 4 to 10 letters, so that similarities spread as in real vocabularies.
std::string randomWord(std::mt19937& rng) {
    static const std::string consonants = "bcdfghklmnprstvz";
    static const std::string vowels = "aeiou";
    std::uniform_int_distribution<int> length(4, 10);
    const int n = length(rng);
    std::string word;
    for (int i = 0; i < n; ++i) {
        const std::string& pool = i % 2 == 0 ? consonants : vowels;
        word += pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)];
    }
    return word;
}

std::vector<korvane::CustomVocabularyTerm> randomTerms(std::size_t count, const korvane::CtcTokenizer* tokenizer = nullptr) {
    std::mt19937 rng(7);
    std::vector<korvane::CustomVocabularyTerm> terms;
    terms.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto text = randomWord(rng);
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
        std::optional<std::vector<int>> ids;
        if (tokenizer) ids = tokenizer->encode(text);
        terms.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, ids);
    }
    return terms;
}

std::vector<std::string> queries() {
    std::mt19937 rng(99);
    std::vector<std::string> words;
    for (int i = 0; i < 64; ++i) words.push_back(randomWord(rng));
    return words;
}

void BM_BKTreeSearch(benchmark::State& state) {
    const auto terms = randomTerms(static_cast<std::size_t>(state.range(0)));
    const korvane::BKTree tree(terms);
    const auto words = queries();
    const int maxDistance = static_cast<int>(state.range(1));
    std::size_t found = 0;
    for (auto _ : state)
        for (const auto& word : words) found += tree.search(word, maxDistance).size();
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}

// The baseline: every key's characters prepared once, as the tree holds them, and the query
// compared with each.
void BM_LinearScan(benchmark::State& state) {
    const auto terms = randomTerms(static_cast<std::size_t>(state.range(0)));
    std::vector<std::vector<std::string>> keys;
    for (const auto& term : terms) keys.push_back(korvane::BKTree::distanceClusters(term.textLowercased()));
    const auto words = queries();
    const int maxDistance = static_cast<int>(state.range(1));
    std::size_t found = 0;
    for (auto _ : state) {
        for (const auto& word : words) {
            const auto q = korvane::BKTree::distanceClusters(word);
            for (const auto& key : keys) found += korvane::StringUtils::levenshteinDistance(q, key) <= maxDistance ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}

void BM_CtcTokenRescore(benchmark::State& state) {
    const korvane::CtcTokenizer tokenizer(std::make_shared<const korvane::BpeTokenizer>(korvane::BpeTokenizer::parse(letterTokenizer)));
    korvane::CustomVocabularyContext vocabulary;
    vocabulary.terms = randomTerms(static_cast<std::size_t>(state.range(0)), &tokenizer);
    korvane::VocabularyRescorer rescorer(nullptr, vocabulary, {}, tokenizer);

    // 40 words over 15 s; every fifth is a near-miss of a term (one letter changed).
    constexpr std::size_t frames = 188;
    constexpr std::size_t classes = 1025;
    constexpr double frameDuration = 15.0 / frames;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unlikely(-20.0f, -6.0f);
    std::vector<std::vector<float>> logProbs(frames, std::vector<float>(classes));
    for (auto& row : logProbs) {
        for (float& v : row) v = unlikely(rng);
        row[std::uniform_int_distribution<std::size_t>(1, 27)(rng)] = -0.2f;
    }
    std::vector<korvane::TokenTiming> timings;
    std::string transcript;
    for (int k = 0; k < 40; ++k) {
        std::string word = randomWord(rng);
        if (k % 5 == 0) {
            word = vocabulary.terms[static_cast<std::size_t>(k) % vocabulary.terms.size()].textLowercased();
            word[word.size() / 2] = 'x';
        }
        const double start = 15.0 * k / 40;
        timings.push_back({" " + word, 0, start, start + 15.0 / 40, 1});
        transcript += (k ? " " : "") + word;
    }
    std::size_t replaced = 0;
    for (auto _ : state)
        replaced += rescorer
                        .ctcTokenRescore({.transcript = transcript,
                                          .tokenTimings = timings,
                                          .logProbs = logProbs,
                                          .frameDuration = frameDuration,
                                          .cbw = 2.5f,
                                          .marginSeconds = 0.5,
                                          .minSimilarity = 0.6f})
                        .replacements.size();
    benchmark::DoNotOptimize(replaced);
}

}  // namespace

BENCHMARK(BM_BKTreeSearch)->ArgsProduct({{1000, 10000}, {1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScan)->ArgsProduct({{1000, 10000}, {1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CtcTokenRescore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
