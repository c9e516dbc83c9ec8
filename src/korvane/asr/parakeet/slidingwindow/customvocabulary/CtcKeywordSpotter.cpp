#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcKeywordSpotter.h"

#include <algorithm>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/wordspotting/CtcDPAlgorithm.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

bool shorterThan(const std::string& text, int minLength) {
    if (minLength <= 0) return false;
    // Every character takes at least one byte.
    if (text.size() < static_cast<std::size_t>(minLength)) return true;
    return platform::text::graphemeClusters(text).size() < static_cast<std::size_t>(minLength);
}

float thresholdFor(std::size_t tokenCount, std::optional<float> minScore) {
    if (!minScore) return ContextBiasingConstants::defaultMinSpotterScore;
    const auto baseline = static_cast<std::size_t>(ContextBiasingConstants::baselineTokenCountForThreshold);
    const std::size_t extra = tokenCount > baseline ? tokenCount - baseline : 0;
    return *minScore - static_cast<float>(extra) * ContextBiasingConstants::thresholdRelaxationPerToken;
}

std::vector<CtcKeywordSpotter::KeywordDetection> spotTerms(const std::vector<std::vector<float>>& logProbs, double frameDuration,
                                                           int totalFrames, const CustomVocabularyContext& vocabulary,
                                                           std::optional<float> minScore) {
    std::vector<CtcKeywordSpotter::KeywordDetection> detections;
    for (const auto& term : vocabulary.terms) {
        if (shorterThan(term.text(), vocabulary.minTermLength)) continue;
        const auto& tokens = term.ctcTokenIds() ? term.ctcTokenIds() : term.tokenIds();
        if (!tokens || tokens->empty()) continue;
        for (const auto& match : CtcDPAlgorithm::ctcWordSpotMultiple(logProbs, *tokens, thresholdFor(tokens->size(), minScore), true)) {
            detections.push_back({term, match.score, totalFrames, match.startFrame, match.endFrame, frameDuration * match.startFrame,
                                  frameDuration * match.endFrame});
        }
    }
    return detections;
}

}  // namespace

CtcKeywordSpotter::CtcKeywordSpotter(CtcModels models, int blankId) : models_(std::move(models)), blankId_(blankId) {}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsWithLogProbs(std::span<const float> audioSamples,
                                                                                  const CustomVocabularyContext& customVocabulary,
                                                                                  std::optional<float> minScore, std::stop_token stop) {
    requireFiniteAudio(audioSamples);
    if (audioSamples.empty()) return {};
    CtcLogProbResult computed = audioSamples.size() > static_cast<std::size_t>(maxModelSamples)
                                    ? computeLogProbsChunked(audioSamples, std::move(stop))
                                    : computeWithStagedModels(audioSamples);
    if (computed.logProbs.empty()) return {};
    auto detections = spotTerms(computed.logProbs, computed.frameDuration, computed.totalFrames, customVocabulary, minScore);
    return {std::move(detections), std::move(computed.logProbs), computed.frameDuration, computed.totalFrames};
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsFromLogProbs(std::vector<std::vector<float>> logProbs,
                                                                                  double frameDuration,
                                                                                  const CustomVocabularyContext& customVocabulary,
                                                                                  std::optional<float> minScore) {
    if (logProbs.empty()) return {};
    const int totalFrames = static_cast<int>(logProbs.size());
    auto detections = spotTerms(logProbs, frameDuration, totalFrames, customVocabulary, minScore);
    return {std::move(detections), std::move(logProbs), frameDuration, totalFrames};
}

std::shared_ptr<CtcKeywordSpotter> CtcKeywordSpotter::make(const CtcModels& models, int blankId) {
    return std::make_shared<CtcKeywordSpotter>(models, blankId);
}

}  // namespace korvane
