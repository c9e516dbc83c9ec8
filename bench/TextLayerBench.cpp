// The text layer's hot paths against ICU used directly on UTF-16 with reused objects (the floor
// of what the same work costs through ICU):
// - the byte-pair tokenizer's front end on short phrases: lower-case, NFKC, grapheme clusters;
// - sentence splitting of 1 MiB of English;
// - collapsing white-space runs with a regular expression over 1 MiB.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/Normalization.h"
#include "platform/text/SentenceSplitter.h"
#include "platform/text/TextRegex.h"
#include "platform/text/Unicode.h"

namespace {
const std::vector<std::string>& phrases(bool ascii) {
    static const std::vector<std::string> plain = {"kubernetes", "new york", "Claude Shannon", "AT&T", "open source model"};
    static const std::vector<std::string> accented = {"Zo\xC3\xAB", "M\xC3\xBCller GmbH", "caf\xC3\xA9 cr\xC3\xA8me", "\xEF\xBC\xA1PI",
                                                      "na\xC3\xAFve"};
    return ascii ? plain : accented;
}

void BM_PhraseFrontEnd(benchmark::State& state) {
    const auto& list = phrases(state.range(0) != 0);
    std::size_t i = 0;
    for (auto _ : state) {
        auto text = platform::text::compatibilityComposed(platform::text::lowercased(list[i++ % list.size()]));
        benchmark::DoNotOptimize(platform::text::graphemeClusters(text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhraseFrontEnd)->Arg(1)->Arg(0)->ArgName("ascii");

void BM_Baseline_PhraseFrontEndIcu(benchmark::State& state) {
    const auto& list = phrases(state.range(0) != 0);
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfkc = icu::Normalizer2::getNFKCInstance(status);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<icu::UnicodeString> inputs;
    for (const auto& p : list) inputs.push_back(icu::UnicodeString::fromUTF8(p));
    std::size_t i = 0;
    for (auto _ : state) {
        icu::UnicodeString text = inputs[i++ % inputs.size()];
        text.toLower(icu::Locale::getRoot());
        auto normalized = nfkc->normalize(text, status);
        characters->setText(normalized);
        std::vector<icu::UnicodeString> clusters;
        int32_t start = characters->first();
        for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next())
            clusters.push_back(normalized.tempSubStringBetween(start, end));
        benchmark::DoNotOptimize(clusters);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_PhraseFrontEndIcu)->Arg(1)->Arg(0)->ArgName("ascii");

std::string englishMebibyte() {
    const std::string paragraph =
        "Mr. Smith went to Washington on Tuesday. He arrived at 3 p.m. and met the committee!  Was it worth it? "
        "Nobody knows, but the caf\xC3\xA9 was open.\n";
    std::string text;
    while (text.size() < (1u << 20)) text += paragraph;
    return text;
}

void BM_SentenceSplit1MiB(benchmark::State& state) {
    const auto text = englishMebibyte();
    const platform::text::SentenceSplitter splitter("en");
    for (auto _ : state) benchmark::DoNotOptimize(splitter.split(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SentenceSplit1MiB)->Unit(benchmark::kMillisecond);

void BM_Baseline_SentenceSplit1MiBIcu(benchmark::State& state) {
    const auto text = englishMebibyte();
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentences(icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
    for (auto _ : state) {
        sentences->setText(unicode);
        std::vector<std::pair<int32_t, int32_t>> ranges;
        int32_t start = sentences->first();
        for (int32_t end = sentences->next(); end != icu::BreakIterator::DONE; start = end, end = sentences->next())
            ranges.emplace_back(start, end);
        benchmark::DoNotOptimize(ranges);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Baseline_SentenceSplit1MiBIcu)->Unit(benchmark::kMillisecond);

void BM_CollapseWhiteSpace1MiB(benchmark::State& state) {
    const auto text = englishMebibyte();
    const platform::text::TextRegex whiteSpace("\\s+");
    for (auto _ : state) benchmark::DoNotOptimize(whiteSpace.replaceAll(std::string_view(text), std::string_view(" ")));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CollapseWhiteSpace1MiB)->Unit(benchmark::kMillisecond);

void BM_Baseline_CollapseWhiteSpace1MiBIcu(benchmark::State& state) {
    const auto text = englishMebibyte();
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(u"\\s+", 0, error, status));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    for (auto _ : state) {
        matcher->reset(unicode);
        benchmark::DoNotOptimize(matcher->replaceAll(u" ", status));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Baseline_CollapseWhiteSpace1MiBIcu)->Unit(benchmark::kMillisecond);
}  // namespace
