#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "support/LetterTokenizer.h"
#include "support/TemporaryDirectory.h"

using korvane::CustomVocabularyContext;
using korvane::CustomVocabularyTerm;
using korvane::TokenTiming;
using korvane::VocabularyRescorer;
using Rescorer = VocabularyRescorer;

namespace {

// Class 28 is the blank.
constexpr const char* letterTokenizer = testsupport::letterTokenizerJson;
constexpr int classes = 29;
constexpr double frameDuration = 0.08;

korvane::CtcTokenizer tokenizer() {
    return korvane::CtcTokenizer(std::make_shared<const korvane::BpeTokenizer>(korvane::BpeTokenizer::parse(letterTokenizer)));
}

std::vector<int> ids(const std::string& text) {
    return tokenizer().encode(text);
}

CustomVocabularyTerm term(const std::string& text, std::optional<std::vector<std::string>> aliases = std::nullopt) {
    return CustomVocabularyTerm(text, std::nullopt, std::move(aliases), std::nullopt, ids(text));
}

Rescorer rescorer(std::vector<CustomVocabularyTerm> terms, Rescorer::Options options = {}) {
    CustomVocabularyContext vocabulary;
    vocabulary.terms = std::move(terms);
    return Rescorer(nullptr, vocabulary, Rescorer::Config::defaultConfig(), tokenizer(), std::move(options));
}

// The audio as the CTC model heard it: one frame per token of each spoken word, the heard token
// at log-probability -0.1 and every other class at -10. Token timings follow the transcript's
// words, word k over the frames of spoken word k.
struct Window {
    std::vector<std::vector<float>> logProbs;
    std::vector<TokenTiming> timings;
    std::string transcript;
};

Window window(const std::vector<std::string>& spoken, const std::vector<std::string>& recognised) {
    Window w;
    for (std::size_t k = 0; k < spoken.size(); ++k) {
        const double start = static_cast<double>(w.logProbs.size()) * frameDuration;
        for (int id : ids(spoken[k])) {
            std::vector<float> row(classes, -10.0f);
            row[static_cast<std::size_t>(id)] = -0.1f;
            w.logProbs.push_back(row);
        }
        const double end = static_cast<double>(w.logProbs.size()) * frameDuration;
        w.timings.push_back({" " + recognised[k], 0, start, end, 1.0f});
        if (k > 0) w.transcript += ' ';
        w.transcript += recognised[k];
    }
    return w;
}

Rescorer::RescoreOutput rescore(Rescorer& r, const Window& w, float minSimilarity = 0.5f) {
    return r.ctcTokenRescore({.transcript = w.transcript,
                              .tokenTimings = w.timings,
                              .logProbs = w.logProbs,
                              .frameDuration = frameDuration,
                              .cbw = 3.0f,
                              .marginSeconds = 0.0,
                              .minSimilarity = minSimilarity});
}

}  // namespace

TEST(RescorerText, NormalFormsKeepLettersDigitsApostrophesAndHyphens) {
    const std::vector<std::pair<std::string, std::string>> cases{{"  Hello,   World!  ", "hello world"},
                                                                 {"e.g.", "eg"},
                                                                 {"Dr.Smith", "drsmith"},
                                                                 {"Don't", "don't"},
                                                                 {"Rock-n-Roll", "rock-n-roll"},
                                                                 {"don\u2019t", "dont"},
                                                                 {"a\r\nb", "a b"},
                                                                 {"Größe 2", "größe 2"},
                                                                 {"!", ""},
                                                                 {"a\t\tb", "a b"},
                                                                 {"e\u0301t\u00e9", "e\u0301t\u00e9"}};
    for (const auto& [input, expected] : cases) EXPECT_EQ(Rescorer::normalizeForSimilarity(input), expected) << input;
}

TEST(RescorerText, SimilarityIsOneMinusEditsOverTheLongerLength) {
    struct Case {
        std::string a, b;
        float expected;
    };
    for (const auto& c : std::vector<Case>{{"", "", 1.0f},
                                           {"abc", "", 0.0f},
                                           {"Flaw", "lawn", 0.5f},
                                           {"ABC", "abc", 1.0f},
                                           {"caf\u00e9", "cafe\u0301", 1.0f},
                                           {"face", "facebook", 0.5f}})
        EXPECT_FLOAT_EQ(Rescorer::stringSimilarity(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

TEST(RescorerText, CapitalisationFollowsTheOriginalsFirstCharacterOnly) {
    const std::vector<std::array<std::string, 3>> cases{{"Hello", "world", "World"},
                                                        {"hello", "world", "world"},
                                                        {"Hello", "iPhone", "IPhone"},
                                                        {"Hello", "3com", "3com"},
                                                        {"HELLO", "world", "World"},
                                                        {"", "world", "world"},
                                                        {"\u00c9t\u00e9", "\u00e9t\u00e9", "\u00c9t\u00e9"}};
    for (const auto& [original, replacement, expected] : cases)
        EXPECT_EQ(Rescorer::preserveCapitalization(original, replacement), expected) << original << "/" << replacement;
}

TEST(RescorerText, FormsAndVocabularySetGatherTextsAndAliases) {
    auto r = rescorer({term("New York", std::vector<std::string>{"NYC", "new-york!"}),
                       term("new york", std::vector<std::string>{"Big Apple"}), term("Zephyr")});
    EXPECT_EQ(r.buildNormalizedForms(term("New York", std::vector<std::string>{"NYC"})),
              (std::vector<Rescorer::NormalizedForm>{{"new york", 2}, {"nyc", 1}, {"new-york", 1}, {"big apple", 2}}));
    EXPECT_EQ(r.buildNormalizedForms(term("Zephyr")), (std::vector<Rescorer::NormalizedForm>{{"zephyr", 1}}));
    EXPECT_EQ(r.buildVocabularyNormalizedSet(), (std::unordered_set<std::string>{"new york", "nyc", "new-york", "big apple", "zephyr"}));
    EXPECT_EQ(Rescorer::stopwords().size(), 122u);
}

TEST(RescorerConfig, AdaptiveWeightGrowsWithTheTokenCount) {
    const Rescorer::Config config;
    EXPECT_FLOAT_EQ(config.adaptiveCbw(3.0f, 3), 3.0f);
    EXPECT_FLOAT_EQ(config.adaptiveCbw(3.0f, 1), 3.0f);
    EXPECT_FLOAT_EQ(config.adaptiveCbw(3.0f, 6), 3.9f);
    EXPECT_FLOAT_EQ(config.adaptiveCbw(3.0f, 12), 4.8f);
    EXPECT_FLOAT_EQ((Rescorer::Config{false, 3}).adaptiveCbw(3.0f, 12), 3.0f);
}

TEST(RescorerWords, TokensGroupIntoWordsAtBoundaryMarks) {
    auto t = [](std::string text, double start, double end) { return TokenTiming{std::move(text), 0, start, end, 1}; };
    using W = Rescorer::WordTiming;
    EXPECT_EQ(Rescorer::buildWordTimings({t("\u2581he", 0, 1), t("llo", 1, 2), t("\u2581world", 3, 4)}),
              (std::vector<W>{{"hello", 0, 2}, {"world", 3, 4}}));
    EXPECT_EQ(Rescorer::buildWordTimings({t("he", 0, 1), t("llo", 1, 2)}), (std::vector<W>{{"hello", 0, 2}}));
    EXPECT_EQ(Rescorer::buildWordTimings({t(" ", 0, 1), t("ok", 1, 2)}), (std::vector<W>{{"ok", 1, 2}}));
    EXPECT_EQ(Rescorer::buildWordTimings({t("\u2581", 0, 1), t("<unk>", 1, 2), t("<blank>", 2, 3), t("a", 3, 4)}),
              (std::vector<W>{{"<unk>a", 1, 4}}));
    EXPECT_TRUE(Rescorer::buildWordTimings({t("", 0, 1), t("<blank>", 1, 2), t("<pad>", 2, 3)}).empty());
    EXPECT_TRUE(korvane::isWordBoundary("\u2581a") && korvane::isWordBoundary(" a") && !korvane::isWordBoundary("a"));
    EXPECT_EQ(korvane::stripWordBoundaryPrefix("\u2581ab"), "ab");
}

TEST(RescorerCandidates, LinearScanScoresWordsCompoundsAndPhrases) {
    auto r = rescorer({term("Facebook"), term("abcdef"), term("New York")});
    const auto face = r.findCandidateTermsForWord("face", {"book"}, 0.3f);
    ASSERT_GE(face.size(), 2u);
    EXPECT_EQ(face[0].term.text(), "Facebook");
    EXPECT_FLOAT_EQ(face[0].similarity, 1.0f);
    EXPECT_EQ(face[0].spanLength, 2);
    EXPECT_FLOAT_EQ(face[1].similarity, 0.5f);
    EXPECT_EQ(face[1].spanLength, 1);

    const auto ab = r.findCandidateTermsForWord("ab", {"c"}, 0.3f);
    const auto compound = std::find_if(ab.begin(), ab.end(), [](const auto& c) { return c.spanLength == 2; });
    ASSERT_NE(compound, ab.end());
    EXPECT_NEAR(compound->similarity, 0.5f * std::sqrt(0.5f), 1e-6f);

    EXPECT_TRUE(r.findCandidateTermsForWord("", {"book"}, 0.0f).empty());
    // A three-letter compound is too short to be scored.
    for (const auto& c : rescorer({term("abcdef")}).findCandidateTermsForWord("a", {"b", "c"}, -1.0f)) EXPECT_NE(c.spanLength, 3);

    const auto york = rescorer({term("New York")}).findCandidateTermsForWord("new", {"york", "city"}, 0.6f);
    ASSERT_EQ(york.size(), 2u);
    EXPECT_EQ(york[0].spanLength, 2);
    EXPECT_FLOAT_EQ(york[0].similarity, 1.0f);
    EXPECT_EQ(york[1].spanLength, 3);
    EXPECT_NEAR(york[1].similarity, 1.0f - 5.0f / 13.0f, 1e-6f);
    EXPECT_TRUE(rescorer({term("New York")}).findCandidateTermsForWord("new", {}, 0.0f).empty());
    EXPECT_TRUE(rescorer({term("Zephyr")}).findCandidateTermsForWord("zephyr", {}, 1.01f).empty());
}

TEST(RescorerCandidates, TreeSearchBoundsTheDistanceByTheThreshold) {
    const std::vector<CustomVocabularyTerm> terms{term("hello"), term("hallo"), term("Facebook")};
    auto r = rescorer(terms, {false, true, korvane::BKTree(terms), 3});
    const auto exact = r.findCandidateTermsForWord("hello", {}, 0.9f);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].term.text(), "hello");
    EXPECT_EQ(r.findCandidateTermsForWord("hello", {}, 0.75f).size(), 2u);
    const auto face = r.findCandidateTermsForWord("face", {"book"}, 0.5f);
    ASSERT_FALSE(face.empty());
    EXPECT_EQ(face[0].term.text(), "Facebook");
    EXPECT_EQ(face[0].spanLength, 2);
    EXPECT_TRUE(r.findCandidateTermsForWord("hello", {}, std::numeric_limits<float>::quiet_NaN()).empty());
    EXPECT_TRUE(r.findCandidateTermsForWord("hello", {}, -std::numeric_limits<float>::infinity()).empty());
}

TEST(RescorerThresholds, ShortWordsAndStopwordSpansNeedCloserText) {
    EXPECT_FLOAT_EQ(Rescorer::checkLengthRatioRules("nyc", "New York", 1.0f, 0.5f), 0.8f);
    EXPECT_FLOAT_EQ(Rescorer::checkLengthRatioRules("zefir", "Zephyr", 0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Rescorer::checkLengthRatioRules("abc", "abcd", 0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Rescorer::multiWordThreshold(std::vector<std::string>{"face", "book"}, 0.5f), 0.55f);
    EXPECT_FLOAT_EQ(Rescorer::multiWordThreshold(std::vector<std::string>{"face", "book"}, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ(Rescorer::multiWordThreshold(std::vector<std::string>{"the", "book"}, 0.5f), 0.85f);
    EXPECT_TRUE(Rescorer::checkStopwordRules("the", 1, {"the"}, "thee", 0.75f).shouldSkip);
    EXPECT_FLOAT_EQ(Rescorer::checkStopwordRules("the", 2, {"the", "book"}, "Facebook", 0.6f).adjustedMinSimilarity, 0.85f);
}

TEST(RescorerComparison, TheBoostedTermMustBeatTheOriginalStrictly) {
    auto r = rescorer({term("Zephyr")});
    const auto w = window({"zephyr"}, {"zefir"});
    Rescorer::CTCMatchCandidate candidate{"zefir", "Zephyr", ids("Zephyr"), 0.5f, 1, {0}, w.timings[0].startTime, w.timings[0].endTime};
    const auto won = r.evaluateCTCMatch(candidate, w.logProbs, frameDuration, 3.0f, 0.0);
    EXPECT_TRUE(won.shouldReplace);
    EXPECT_EQ(won.replacement, "Zephyr");
    // Original "▁zefir": four frames heard, f and i not: (4 × -0.1 + 2 × -10) ÷ 6.
    EXPECT_NEAR(won.originalScore, (4 * -0.1f + 2 * -10.0f) / 6.0f, 1e-4f);
    // Seven tokens: 3 × (1 + 0.3 × log2(7/3)) on top of -0.1.
    EXPECT_NEAR(won.boostedVocabScore, -0.1f + 3.0f * (1.0f + 0.3f * std::log2(7.0f / 3.0f)), 1e-4f);
    EXPECT_EQ(won.reason, "CTC-vs-CTC: 'Zephyr'=4.00 > 'zefir'=-3.40");

    // With no weight and the same tokens both sides score alike: the original stays.
    Rescorer::CTCMatchCandidate same{"zephyr", "zephyr", ids("zephyr"), 1.0f, 1, {0}, 0.0, w.timings[0].endTime};
    const auto tie = r.evaluateCTCMatch(same, w.logProbs, frameDuration, 0.0f, 0.0);
    EXPECT_FALSE(tie.shouldReplace);
    EXPECT_EQ(tie.originalScore, tie.boostedVocabScore);

    // A span beyond the last frame, and unusable timings, decline.
    auto late = candidate;
    late.spanStartTime = 100;
    late.spanEndTime = 101;
    EXPECT_FALSE(r.evaluateCTCMatch(late, w.logProbs, frameDuration, 3.0f, 0.5).shouldReplace);
    for (double fd : {0.0, -0.08, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(r.evaluateCTCMatch(candidate, w.logProbs, fd, 3.0f, 0.0).shouldReplace) << fd;
    EXPECT_FALSE(r.evaluateCTCMatch(candidate, w.logProbs, frameDuration, 3.0f, std::numeric_limits<double>::infinity()).shouldReplace);
    auto huge = candidate;
    huge.spanEndTime = 1e300;
    EXPECT_TRUE(r.evaluateCTCMatch(huge, w.logProbs, frameDuration, 3.0f, 0.0).shouldReplace);

    const Rescorer untokenized(nullptr, CustomVocabularyContext{}, Rescorer::Config{}, std::nullopt);
    EXPECT_EQ(untokenized.evaluateCTCMatch(candidate, w.logProbs, frameDuration, 3.0f, 0.0).reason, "No tokenizer available");
}

TEST(RescorerComparison, TheMarginWidensTheWindowByWholeFrames) {
    // Seven silent frames, then "zephyr" in frames 7-13; the span claims frame 1 only. The
    // window ends at frame 1 + the margin's whole frames: 12.375 frames reach 13 (r missed),
    // 13.125 reach 14.
    auto w = window({"zephyr"}, {"zefir"});
    w.logProbs.insert(w.logProbs.begin(), 7, std::vector<float>(classes, -10.0f));
    auto r = rescorer({term("Zephyr")});
    Rescorer::CTCMatchCandidate candidate{"zefir", "Zephyr", ids("Zephyr"), 0.5f, 1, {0}, 1.5 * frameDuration, 1.5 * frameDuration};
    const auto narrow = r.evaluateCTCMatch(candidate, w.logProbs, frameDuration, 0.0f, 0.99);
    const auto wide = r.evaluateCTCMatch(candidate, w.logProbs, frameDuration, 0.0f, 1.05);
    EXPECT_LT(narrow.boostedVocabScore, -1.0f);
    EXPECT_NEAR(wide.boostedVocabScore, -0.1f, 1e-5f);
}

TEST(RescorerApplication, ShorterSpansFirstThenSimilarityAndNoOverlap) {
    auto pending = [](std::vector<int> span, float similarity, std::string replacement) {
        Rescorer::PendingReplacement p;
        p.candidate.spanIndices = span;
        p.candidate.spanLength = static_cast<int>(span.size());
        p.candidate.originalPhrase = "orig" + std::to_string(span.front());
        p.result = {true, -5.0f, -1.0f, std::move(replacement), "r"};
        p.similarity = similarity;
        return p;
    };
    using W = Rescorer::WordTiming;
    std::vector<W> words{{"one", 0, 1}, {"two", 1, 2}, {"three", 2, 3}, {"four", 3, 4}};
    std::unordered_set<int> replaced;
    std::vector<Rescorer::RescoringResult> results;
    auto out = Rescorer::finalizeReplacements({pending({1, 2}, 0.99f, "PAIR"), pending({2}, 0.6f, "THREE")}, words, replaced, results);
    EXPECT_EQ(out.text, "one two THREE four");
    ASSERT_EQ(out.replacements.size(), 1u);
    EXPECT_EQ(out.replacements[0].replacementWord, "THREE");
    EXPECT_EQ(out.replacements[0].replacementScore, -1.0f);
    EXPECT_TRUE(out.wasModified);

    std::vector<W> again{{"one", 0, 1}, {"two", 1, 2}, {"three", 2, 3}};
    replaced.clear();
    results.clear();
    out = Rescorer::finalizeReplacements({pending({1, 2}, 0.8f, "B"), pending({0, 1}, 0.9f, "A")}, again, replaced, results);
    EXPECT_EQ(out.text, "A three");
    EXPECT_EQ(out.replacements.size(), 1u);
}

TEST(RescorerPasses, AWordBecomesTheTermWhenTheAudioFavoursIt) {
    auto r = rescorer({term("Zephyr")});
    const auto out = rescore(r, window({"call", "zephyr", "now"}, {"call", "zefir,", "now"}));
    EXPECT_EQ(out.text, "call Zephyr now");
    ASSERT_EQ(out.replacements.size(), 1u);
    EXPECT_EQ(out.replacements[0].originalWord, "zefir,");
    EXPECT_TRUE(out.replacements[0].shouldReplace);
    EXPECT_TRUE(out.replacements[0].reason.starts_with("CTC-vs-CTC: 'Zephyr'="));

    // Heard as recognised: the similar word stays.
    const auto kept = rescore(r, window({"call", "zefir", "now"}, {"call", "zefir", "now"}));
    EXPECT_EQ(kept.text, "call zefir now");
    EXPECT_FALSE(kept.wasModified);
}

TEST(RescorerPasses, CompoundsPhrasesAndTheirGuards) {
    struct Case {
        std::vector<std::string> spoken, recognised;
        std::vector<CustomVocabularyTerm> terms;
        std::string expected;
    };
    const std::vector<Case> cases{
        // Two words that spell the term join into it.
        {{"face", "book", "now"}, {"face", "book", "now"}, {term("Facebook")}, "Facebook now"},
        // A stopword in the pair raises the bar beyond "thebook".
        {{"the", "book", "now"}, {"the", "book", "now"}, {term("Facebook")}, "the book now"},
        // A single stopword is never replaced.
        {{"thee"}, {"the"}, {term("thee")}, "the"},
        // Already the term: not compared.
        {{"zefir"}, {"Zephyr!"}, {term("Zephyr")}, "Zephyr!"},
        // A multi-word term over a two-word span, capitalised from the original.
        {{"new", "york"}, {"New", "yolk"}, {term("new york")}, "New york"},
        // Another term's form stays for this term.
        {{"zephyr"}, {"zephir"}, {term("Zephyr"), term("zephir")}, "zephir"},
        // A single-word alias carries the term: "nyc" is short, so it needs 0.8, and has 1.0.
        {{"new york"}, {"nyc"}, {term("New York", std::vector<std::string>{"NYC"})}, "New York"},
        // Exactly the minimum length is considered.
        {{"zed"}, {"zad"}, {term("zed")}, "zed"},
        // Shorter than the minimum length: skipped.
        {{"ab"}, {"ac"}, {term("ab")}, "ac"},
        // An alias of five words skips the whole term.
        {{"zephyr"}, {"zefir"}, {term("Zephyr", std::vector<std::string>{"a b c d e"})}, "zefir"},
    };
    for (const auto& c : cases) {
        auto r = rescorer(c.terms);
        EXPECT_EQ(rescore(r, window(c.spoken, c.recognised)).text, c.expected) << c.expected;
    }
}

TEST(RescorerPasses, NothingToWorkOnGivesTheTranscriptBack) {
    auto r = rescorer({term("Zephyr")});
    const auto w = window({"zephyr"}, {"zefir"});
    const std::vector<TokenTiming> silent{{"<blank>", 0, 0, 1, 1}, {"", 0, 1, 2, 1}, {"<pad>", 0, 2, 3, 1}};
    const std::string given = "as given";
    const std::vector<std::vector<float>> noFrames;
    auto rescoreGiven = [&](const std::vector<TokenTiming>& timings, const std::vector<std::vector<float>>& logProbs) {
        return r.ctcTokenRescore({.transcript = given,
                                  .tokenTimings = timings,
                                  .logProbs = logProbs,
                                  .frameDuration = frameDuration,
                                  .cbw = 3,
                                  .marginSeconds = 0.5,
                                  .minSimilarity = 0.5f});
    };
    auto out = rescoreGiven(silent, w.logProbs);
    EXPECT_EQ(out.text, "as given");
    EXPECT_FALSE(out.wasModified);
    out = rescoreGiven(w.timings, noFrames);
    EXPECT_EQ(out.text, "as given");
}

TEST(RescorerPasses, WordCentricPassFindsTheSameWinners) {
    const std::vector<CustomVocabularyTerm> terms{term("Facebook"), term("Zephyr")};
    for (bool withTree : {false, true}) {
        auto r = rescorer(terms, {true, true, withTree ? std::optional(korvane::BKTree(terms)) : std::nullopt, 3});
        // The tree only searches 2 edits around a five-letter word at similarity 0.5, and
        // "zephyr" is 3 away; the scan reaches it.
        EXPECT_EQ(rescore(r, window({"face", "book", "zephyr", "now"}, {"face", "book", "zefir", "now"})).text,
                  withTree ? "Facebook zefir now" : "Facebook Zephyr now");
        EXPECT_EQ(rescore(r, window({"the", "zephyr"}, {"the", "zephyr"})).text, "the zephyr");
    }
}

TEST(RescorerCreate, LoadsTheTokenizerFromTheFolder) {
    testsupport::TemporaryDirectory folder;
    EXPECT_THROW(Rescorer::create(nullptr, {}, {}, folder.path()), korvane::CtcTokenizer::Error);
    { std::ofstream(folder.path() / "tokenizer.json") << letterTokenizer; }
    CustomVocabularyContext vocabulary;
    vocabulary.terms = {term("Zephyr")};
    auto r = Rescorer::create(nullptr, vocabulary, {}, folder.path());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->hasTokenizer());
    EXPECT_FALSE(r->options().useBKTree);
    EXPECT_EQ(rescore(*r, window({"zephyr"}, {"zefir"})).text, "Zephyr");
}
