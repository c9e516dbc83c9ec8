// Rescoring of confirmed windows toward a custom vocabulary with the CTC keyword spotter.
#include <algorithm>
#include <limits>

#include "korvane/asr/parakeet/slidingwindow/SlidingWindowAsrManager.h"
#include "platform/sys/Error.h"

namespace korvane {

void SlidingWindowAsrManager::configureVocabularyBoosting(CustomVocabularyContext vocabulary, const CtcModels& ctcModels,
                                                          std::optional<VocabularyRescorer::Config> config) {
    const std::size_t termCount = vocabulary.terms.size();
    const int blankId = static_cast<int>(std::min<std::size_t>(ctcModels.vocabulary.size(), std::numeric_limits<int>::max()));
    auto spotter = vocabularyTools_.makeSpotter(ctcModels, blankId);
    const auto sizeConfig =
        ContextBiasingConstants::rescorerConfig(static_cast<int>(std::min<std::size_t>(termCount, std::numeric_limits<int>::max())));
    {
        std::lock_guard lock(mutex_);
        customVocabulary_ = vocabulary;
        ctcSpotter_ = spotter;
        vocabSizeConfig_ = sizeConfig;
    }
    auto rescorer =
        vocabularyTools_.createRescorer(std::move(spotter), vocabulary, config.value_or(VocabularyRescorer::Config::defaultConfig()),
                                        CtcModels::defaultCacheDirectory(ctcModels.variant));
    {
        std::lock_guard lock(mutex_);
        vocabularyRescorer_ = std::move(rescorer);
    }
    logger_.info("Vocabulary boosting configured with " + std::to_string(termCount) + " terms (isLargeVocab: " +
                 (termCount > static_cast<std::size_t>(ContextBiasingConstants::largeVocabThreshold) ? "true" : "false") + ")");
}

std::optional<VocabularyRescorer::RescoreOutput> SlidingWindowAsrManager::applyVocabularyRescoring(
    const std::string& text, const std::vector<TokenTiming>& tokenTimings, std::span<const float> windowSamples, std::stop_token stop) {
    std::shared_ptr<CtcKeywordSpotter> spotter;
    std::shared_ptr<VocabularyRescorer> rescorer;
    std::optional<CustomVocabularyContext> vocabulary;
    std::optional<ContextBiasingConstants::VocabSizeConfig> sizeConfig;
    {
        std::lock_guard lock(mutex_);
        spotter = ctcSpotter_;
        rescorer = vocabularyRescorer_;
        vocabulary = customVocabulary_;
        sizeConfig = vocabSizeConfig_;
    }
    if (!spotter || !rescorer || !vocabulary || tokenTimings.empty()) return std::nullopt;

    CtcKeywordSpotter::SpotKeywordsResult spotted;
    try {
        spotted = spotter->spotKeywordsWithLogProbs(windowSamples, *vocabulary, std::nullopt, stop);
    } catch (...) {
        logger_.warning("Vocabulary rescoring failed: " + platform::describe(std::current_exception()));
        return std::nullopt;
    }
    if (spotted.logProbs.empty()) {
        logger_.debug("Vocabulary rescoring skipped: no log probs from CTC");
        return std::nullopt;
    }

    const float cbw = sizeConfig ? sizeConfig->cbw : ContextBiasingConstants::defaultCbw;
    const float floor = sizeConfig ? sizeConfig->minSimilarity : ContextBiasingConstants::minSimilarityFloor;
    const float minSimilarity = vocabulary->minSimilarity >= floor ? vocabulary->minSimilarity : floor;
    auto output = rescorer->ctcTokenRescore({.transcript = text,
                                             .tokenTimings = tokenTimings,
                                             .logProbs = spotted.logProbs,
                                             .frameDuration = spotted.frameDuration,
                                             .cbw = cbw,
                                             .marginSeconds = ContextBiasingConstants::defaultMarginSeconds,
                                             .minSimilarity = minSimilarity});
    if (!output.wasModified) return std::nullopt;

    logger_.info("Vocabulary rescoring applied " + std::to_string(output.replacements.size()) + " replacement(s) in streaming chunk");
    for (const auto& replacement : output.replacements) {
        if (replacement.shouldReplace)
            logger_.debug("  '" + replacement.originalWord + "' \u2192 '" + replacement.replacementWord.value_or("") + "'");
    }
    return output;
}

}  // namespace korvane
