#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "korvane/asr/parakeet/AsrTypes.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BKTree.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"
#include "korvane/shared/AppLogger.h"

namespace korvane {

// True when a token's text begins a word: it starts with "▁" (U+2581) or a space.
bool isWordBoundary(std::string_view token);
// The token's text without that first character when it begins a word.
std::string stripWordBoundaryPrefix(std::string_view token);

// Rewrites words of a transcript toward the terms of a custom vocabulary: a word or span that
// resembles a term as text is aligned, as the term and as itself, to the CTC log-probabilities
// of its time window, and the term wins when its score plus the context-biasing weight (cbw) is
// higher. Immutable; calls are independent and re-entrant.
class VocabularyRescorer {
public:
    struct Config {
        bool useAdaptiveThresholds = ContextBiasingConstants::defaultUseAdaptiveThresholds;
        int referenceTokenCount = ContextBiasingConstants::defaultReferenceTokenCount;

        static Config defaultConfig() { return Config{}; }
        // Longer terms get a larger weight: baseCbw × (1 + 0.3 × log2(tokenCount ÷ reference)).
        float adaptiveCbw(float baseCbw, int tokenCount) const;
        bool operator==(const Config&) const = default;
    };

    struct WordTiming {
        std::string word;
        double startTime = 0;
        double endTime = 0;
        bool operator==(const WordTiming&) const = default;
    };

    // One applied replacement.
    struct RescoringResult {
        std::string originalWord;  // one word, or several joined by single spaces
        float originalScore = 0;   // constrained CTC score of the original
        std::optional<std::string> replacementWord;
        std::optional<float> replacementScore;  // the term's boosted score
        bool shouldReplace = false;             // whether the replacement went into the text
        std::string reason;
    };

    struct RescoreOutput {
        std::string text;                           // with the replacements applied
        std::vector<RescoringResult> replacements;  // in the order applied
        bool wasModified = false;
    };

    struct NormalizedForm {
        std::string normalized;
        int wordCount = 1;
        bool operator==(const NormalizedForm&) const = default;
    };

    struct CandidateMatch {
        CustomVocabularyTerm term;
        float similarity = 0;  // length-penalised for compounds
        int spanLength = 1;    // transcript words covered, from the given word on
    };

    struct CTCMatchCandidate {
        std::string originalPhrase;
        std::string vocabTerm;
        std::vector<int> vocabTokens;
        float similarity = 0;
        int spanLength = 1;
        std::vector<int> spanIndices;
        double spanStartTime = 0;
        double spanEndTime = 0;
    };

    struct CTCMatchResult {
        bool shouldReplace = false;
        float originalScore = 0;  // -infinity when not computed
        float boostedVocabScore = 0;
        std::string replacement;
        std::string reason;
    };

    struct PendingReplacement {
        CTCMatchCandidate candidate;
        CTCMatchResult result;
        float similarity = 0;
    };

    struct StopwordRuling {
        bool shouldSkip = false;
        float adjustedMinSimilarity = 0;
    };

    // What create fixes at false, false, none and 3; other values select the word-centric pass,
    // the BK-tree search and debug-level diagnostics.
    struct Options {
        bool debugMode = false;
        bool useBKTree = ContextBiasingConstants::useBkTree;
        std::optional<BKTree> bkTree;
        int bkTreeMaxDistance = ContextBiasingConstants::bkTreeMaxDistance;
    };

    VocabularyRescorer(std::shared_ptr<CtcKeywordSpotter> spotter, CustomVocabularyContext vocabulary, Config config,
                       std::optional<CtcTokenizer> ctcTokenizer, Options options);
    VocabularyRescorer(std::shared_ptr<CtcKeywordSpotter> spotter, CustomVocabularyContext vocabulary, Config config,
                       std::optional<CtcTokenizer> ctcTokenizer);
    virtual ~VocabularyRescorer() = default;

    // What a rescoring is given. `tokenTimings` are in seconds from the start of the audio that
    // produced `logProbs` (one row per frame, one log-probability per CTC token id).
    struct RescoreInputs {
        const std::string& transcript;
        const std::vector<TokenTiming>& tokenTimings;
        const std::vector<std::vector<float>>& logProbs;
        double frameDuration;
        float cbw;
        double marginSeconds;
        float minSimilarity;
    };
    // Never fails: without words or frames the transcript comes back unchanged.
    virtual RescoreOutput ctcTokenRescore(const RescoreInputs& inputs);

    // Loads the CTC tokenizer from the folder (the default CTC model folder when none is given)
    // and returns a rescorer holding it with the spotter, the vocabulary and the configuration.
    // Tokenizer failures are thrown.
    static std::shared_ptr<VocabularyRescorer> create(std::shared_ptr<CtcKeywordSpotter> spotter, const CustomVocabularyContext& vocabulary,
                                                      const Config& config, const std::optional<std::filesystem::path>& ctcModelDirectory);

    // Words from token timings: a word starts at a word-boundary token and runs to the end of
    // its last token; empty, "<blank>" and "<pad>" tokens are skipped.
    static std::vector<WordTiming> buildWordTimings(const std::vector<TokenTiming>& tokenTimings);

    // Text comparison.
    // Lower-cased letters, marks, digits, apostrophes and hyphens with single interior spaces;
    // other punctuation and symbols vanish without leaving a space.
    static std::string normalizeForSimilarity(std::string_view text);
    // 1 − edit distance ÷ longer length, over lower-cased characters; 1 for two empty strings.
    static float stringSimilarity(std::string_view a, std::string_view b);
    // The replacement with its first character raised when the original's first is upper-case.
    static std::string preserveCapitalization(std::string_view original, std::string_view replacement);
    static const std::unordered_set<std::string>& stopwords();
    // User-perceived characters in the text.
    static int characterCount(std::string_view text);
    std::unordered_set<std::string> buildVocabularyNormalizedSet() const;
    // The term's text, the aliases of every vocabulary term with its lower-cased text and its own
    // aliases, normalized, first-seen order, without repeats.
    std::vector<NormalizedForm> buildNormalizedForms(const CustomVocabularyTerm& term) const;

    // Terms the word, alone or with its following words, may stand for; by similarity, then
    // longer spans first.
    std::vector<CandidateMatch> findCandidateTermsForWord(std::string_view normalizedWord,
                                                          const std::vector<std::string>& adjacentNormalized, float minSimilarity) const;

    // Similarity floors applied before the acoustic comparison.
    static float checkLengthRatioRules(std::string_view normalizedWord, std::string_view vocabTerm, float currentSimilarity,
                                       float minSimilarity);
    static StopwordRuling checkStopwordRules(std::string_view normalizedWord, int spanLength, const std::vector<std::string>& spanWords,
                                             std::string_view vocabTerm, float currentSimilarity);
    // The threshold of a span of two or more words.
    static float multiWordThreshold(std::span<const std::string> normalizedSpanWords, float minSimilarity);

    CTCMatchResult evaluateCTCMatch(const CTCMatchCandidate& candidate, const std::vector<std::vector<float>>& logProbs,
                                    double frameDuration, float cbw, double marginSeconds) const;
    // Applies the winners without overlap (shorter spans first, then higher similarity) and
    // rebuilds the text from the words.
    static RescoreOutput finalizeReplacements(std::vector<PendingReplacement> pendingReplacements, std::vector<WordTiming>& modifiedWords,
                                              std::unordered_set<int>& replacedIndices, std::vector<RescoringResult>& replacements);

    const Config& config() const { return config_; }
    const Options& options() const { return options_; }
    bool hasTokenizer() const { return ctcTokenizer_.has_value(); }

protected:
    // For stand-ins that override ctcTokenRescore.
    VocabularyRescorer() = default;

private:
    RescoreOutput rescoreTermCentric(const RescoreInputs& inputs) const;
    RescoreOutput rescoreWordCentric(const RescoreInputs& inputs) const;
    // What both passes share within one call.
    struct PassState {
        const RescoreInputs* inputs = nullptr;
        std::vector<WordTiming> words;
        std::vector<std::string> norms;  // each word's normal form, computed once
        std::unordered_set<std::string> vocabSet;
        std::vector<PendingReplacement> pending;
    };
    // Nothing when there is nothing to rescore.
    std::optional<PassState> beginPass(const char* name, const RescoreInputs& inputs) const;
    // Compares words first … first+count−1 with the term and keeps a win.
    void tryReplacement(PassState& state, const std::string& termText, const std::vector<int>& tokens, std::size_t first, std::size_t count,
                        float similarity) const;
    // The term's CTC ids, else its token ids; none when the chosen list is absent or empty.
    static const std::vector<int>* termTokens(const CustomVocabularyTerm& term);

    AppLogger logger_{"VocabularyRescorer"};
    std::shared_ptr<CtcKeywordSpotter> spotter_;  // held for the caller; rescoring never calls it
    CustomVocabularyContext vocabulary_;
    std::optional<CtcTokenizer> ctcTokenizer_;
    Config config_;
    Options options_;
};

}  // namespace korvane
