// Links: korvane
// Rescoring of recognised token texts (from a downloaded model's vocabulary) toward terms of a
// user's vocabulary file: the simple-format file, a line "---", then one token text per line.
// Both passes run, the word-centric one over a BK-tree of the terms.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "support/LetterTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const korvane::CtcTokenizer tokenizer(
        std::make_shared<const korvane::BpeTokenizer>(korvane::BpeTokenizer::parse(testsupport::letterTokenizerJson)));
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find("\n---\n");
    const std::string_view vocabularyText = input.substr(0, split);
    const std::string_view tokenText = split == std::string_view::npos ? std::string_view() : input.substr(split + 5);

    auto parsed = korvane::CustomVocabularyContext::fromSimpleFormat(vocabularyText);
    korvane::CustomVocabularyContext vocabulary = parsed;
    vocabulary.terms.clear();
    for (const auto& term : parsed.terms)
        vocabulary.terms.emplace_back(term.text(), term.weight(), term.aliases(), std::nullopt, tokenizer.encode(term.text()));

    std::vector<korvane::TokenTiming> timings;
    std::string transcript;
    std::size_t start = 0;
    while (start < tokenText.size() && timings.size() < 200) {
        auto end = tokenText.find('\n', start);
        if (end == std::string_view::npos) end = tokenText.size();
        const double at = 0.08 * static_cast<double>(timings.size());
        timings.push_back({std::string(tokenText.substr(start, end - start)), 0, at, at + 0.08, 1});
        transcript += timings.back().token;
        start = end + 1;
    }
    // Frames follow the input's bytes, so inputs steer which letters are heard.
    std::vector<std::vector<float>> logProbs(timings.size() + 4, std::vector<float>(29, -10.0f));
    for (std::size_t t = 0; t < logProbs.size(); ++t) logProbs[t][size ? data[t % size] % 29 : 0] = -0.1f;

    korvane::VocabularyRescorer termCentric(nullptr, vocabulary, {}, tokenizer);
    korvane::VocabularyRescorer wordCentric(nullptr, vocabulary, {}, tokenizer, {false, true, korvane::BKTree(vocabulary.terms), 3});
    for (auto* rescorer : {&termCentric, &wordCentric}) {
        const auto out = rescorer->ctcTokenRescore({.transcript = transcript,
                                                    .tokenTimings = timings,
                                                    .logProbs = logProbs,
                                                    .frameDuration = 0.08,
                                                    .cbw = 3.0f,
                                                    .marginSeconds = 0.5,
                                                    .minSimilarity = 0.5f});
        if (out.wasModified == out.replacements.empty()) __builtin_trap();
        for (const auto& r : out.replacements)
            if (!r.shouldReplace || !r.replacementWord || !r.replacementScore) __builtin_trap();
    }
    return 0;
}
