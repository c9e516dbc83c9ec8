// The acoustic comparison of a span with a term, the similarity floors before it and the
// application of the winners.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/VocabularyRescorer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/wordspotting/CtcDPAlgorithm.h"

namespace korvane {

namespace {

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// Truncated toward zero and held inside the int range, so that huge times cannot overflow.
std::int64_t framePosition(double seconds, double frameDuration) {
    const double position = std::trunc(seconds / frameDuration);
    constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
    return static_cast<std::int64_t>(std::clamp(position, -limit, limit));
}

std::string formatted(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return buffer;
}

std::string firstWord(std::string_view phrase) {
    const auto start = phrase.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const auto end = phrase.find(' ', start);
    return std::string(phrase.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

float VocabularyRescorer::checkLengthRatioRules(std::string_view normalizedWord, std::string_view vocabTerm, float, float minSimilarity) {
    const int wordLength = characterCount(normalizedWord);
    const int termLength = characterCount(vocabTerm);
    const float ratio = termLength > 0 ? static_cast<float>(wordLength) / static_cast<float>(termLength) : 1.0f;
    if (ratio < ContextBiasingConstants::lengthRatioThreshold && wordLength <= ContextBiasingConstants::shortWordMaxLength)
        return std::max(minSimilarity, ContextBiasingConstants::shortWordSimilarity);
    return minSimilarity;
}

float VocabularyRescorer::multiWordThreshold(std::span<const std::string> normalizedSpanWords, float minSimilarity) {
    constexpr float spanFloor = 0.55f;
    float threshold = minSimilarity <= spanFloor ? spanFloor : minSimilarity;
    const auto& stop = stopwords();
    if (std::any_of(normalizedSpanWords.begin(), normalizedSpanWords.end(), [&](const std::string& w) { return stop.contains(w); }))
        threshold = std::max(threshold, ContextBiasingConstants::stopwordSpanSimilarity);
    return threshold;
}

VocabularyRescorer::StopwordRuling VocabularyRescorer::checkStopwordRules(std::string_view normalizedWord, int spanLength,
                                                                          const std::vector<std::string>& spanWords, std::string_view,
                                                                          float currentSimilarity) {
    const auto& stop = stopwords();
    if (spanLength < 2) return {stop.contains(std::string(normalizedWord)), currentSimilarity};
    const bool hasStopword = std::any_of(spanWords.begin(), spanWords.end(), [&](const std::string& w) { return stop.contains(w); });
    return {false, hasStopword ? ContextBiasingConstants::stopwordSpanSimilarity : 0.0f};
}

VocabularyRescorer::CTCMatchResult VocabularyRescorer::evaluateCTCMatch(const CTCMatchCandidate& candidate,
                                                                        const std::vector<std::vector<float>>& logProbs,
                                                                        double frameDuration, float cbw, double marginSeconds) const {
    if (!(frameDuration > 0) || !std::isfinite(frameDuration) || !std::isfinite(candidate.spanStartTime) ||
        !std::isfinite(candidate.spanEndTime) || !std::isfinite(marginSeconds)) {
        if (options_.debugMode) logger_.debug("Declined '" + candidate.vocabTerm + "': frame timing is not usable");
        return {false, negativeInfinity, negativeInfinity, candidate.vocabTerm, "Invalid frame timing"};
    }
    const std::int64_t marginFrames = framePosition(marginSeconds, frameDuration);
    const std::int64_t startFrame = framePosition(candidate.spanStartTime, frameDuration);
    const std::int64_t endFrame = framePosition(candidate.spanEndTime, frameDuration);
    const auto frames = static_cast<std::int64_t>(logProbs.size());
    const int searchStart = static_cast<int>(std::clamp<std::int64_t>(startFrame - marginFrames, 0, std::numeric_limits<int>::max()));
    const int searchEnd = static_cast<int>(std::clamp<std::int64_t>(std::min(endFrame + marginFrames, frames),
                                                                    std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));

    const float vocabScore = CtcDPAlgorithm::ctcWordSpotConstrained(logProbs, candidate.vocabTokens, searchStart, searchEnd).score;
    if (!ctcTokenizer_) return {false, negativeInfinity, vocabScore, candidate.vocabTerm, "No tokenizer available"};
    const auto originalTokens = ctcTokenizer_->encode(candidate.originalPhrase);
    if (originalTokens.empty()) return {false, negativeInfinity, vocabScore, candidate.vocabTerm, "Empty tokens for original phrase"};
    const float originalScore = CtcDPAlgorithm::ctcWordSpotConstrained(logProbs, originalTokens, searchStart, searchEnd).score;

    const float effectiveCbw =
        config_.adaptiveCbw(cbw, static_cast<int>(std::min<std::size_t>(candidate.vocabTokens.size(), std::numeric_limits<int>::max())));
    const float boosted = vocabScore + effectiveCbw;
    const bool shouldReplace = originalScore < boosted;
    auto replacement = preserveCapitalization(firstWord(candidate.originalPhrase), candidate.vocabTerm);
    std::string reason = candidate.spanLength < 2 ? "CTC-vs-CTC" : "CTC-vs-CTC (multi-word)";
    reason += ": '" + candidate.vocabTerm + "'=" + formatted(boosted) + " > '" + candidate.originalPhrase + "'=" + formatted(originalScore);
    if (options_.debugMode)
        logger_.debug("Compare '" + candidate.originalPhrase + "' with '" + candidate.vocabTerm + "' (similarity " +
                      formatted(candidate.similarity) + ", " + std::to_string(candidate.spanStartTime) + "-" +
                      std::to_string(candidate.spanEndTime) + " s): original " + formatted(originalScore) + ", term " + formatted(boosted) +
                      (shouldReplace ? ", replace" : ", keep"));
    return {shouldReplace, originalScore, boosted, std::move(replacement), std::move(reason)};
}

VocabularyRescorer::RescoreOutput VocabularyRescorer::finalizeReplacements(std::vector<PendingReplacement> pendingReplacements,
                                                                           std::vector<WordTiming>& modifiedWords,
                                                                           std::unordered_set<int>& replacedIndices,
                                                                           std::vector<RescoringResult>& replacements) {
    std::stable_sort(pendingReplacements.begin(), pendingReplacements.end(), [](const PendingReplacement& a, const PendingReplacement& b) {
        if (a.candidate.spanLength != b.candidate.spanLength) return a.candidate.spanLength < b.candidate.spanLength;
        return a.similarity > b.similarity;
    });
    for (const auto& pending : pendingReplacements) {
        const auto& indices = pending.candidate.spanIndices;
        if (indices.empty()) continue;
        if (std::any_of(indices.begin(), indices.end(),
                        [&](int i) { return replacedIndices.contains(i) || i < 0 || static_cast<std::size_t>(i) >= modifiedWords.size(); }))
            continue;
        modifiedWords[static_cast<std::size_t>(indices.front())].word = pending.result.replacement;
        for (std::size_t k = 1; k < indices.size(); ++k) modifiedWords[static_cast<std::size_t>(indices[k])].word.clear();
        replacedIndices.insert(indices.begin(), indices.end());
        replacements.push_back({pending.candidate.originalPhrase, pending.result.originalScore, pending.result.replacement,
                                pending.result.boostedVocabScore, true, pending.result.reason});
    }
    std::string text;
    for (const auto& word : modifiedWords) {
        if (word.word.empty()) continue;
        if (!text.empty()) text += ' ';
        text += word.word;
    }
    return {std::move(text), replacements, !replacements.empty()};
}

}  // namespace korvane
