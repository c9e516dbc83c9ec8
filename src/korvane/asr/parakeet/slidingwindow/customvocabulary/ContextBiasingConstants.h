#pragma once

#include <cstdint>

// Tuning numbers of custom-vocabulary boosting: the score floors of keyword spotting, the
// similarity thresholds of rescoring, the context-biasing weight (cbw) and the switches between
// small and large vocabularies. Scores and similarities are single precision, so every
// comparison against these is made in float; only the time margin is a double.
namespace korvane::ContextBiasingConstants {

// Marks a wildcard position in a keyword's token sequence for word spotting.
inline constexpr std::int64_t wildcardTokenId = -1;
// Offered to callers; the keyword spotter takes its blank id from the loaded CTC vocabulary size.
inline constexpr int defaultBlankId = 1024;

// Detection floor of the keyword spotter when the caller gives none.
inline constexpr float defaultMinSpotterScore = -15.0f;
inline constexpr float defaultMinVocabCtcScore = -12.0f;
// The spotter's log-softmax divides the CTC scores by this first.
inline constexpr float ctcTemperature = 1.0f;
// Subtracted from the blank token's log-probability after the log-softmax.
inline constexpr float blankBias = 0.0f;

// Similarity floor of rescoring when no vocabulary-size pair was chosen.
inline constexpr float minSimilarityFloor = 0.5f;
inline constexpr float defaultMinSimilarity = 0.52f;
inline constexpr float defaultMinCombinedConfidence = 0.54f;
// A transcript word shorter than this fraction of the term's length (and at most
// shortWordMaxLength characters) must reach shortWordSimilarity.
inline constexpr float lengthRatioThreshold = 0.75f;
inline constexpr float shortWordSimilarity = 0.8f;
inline constexpr int shortWordMaxLength = 4;
// A transcript span holding a stopword must reach this similarity.
inline constexpr float stopwordSpanSimilarity = 0.85f;

// Bonus added to a term's constrained CTC score before it is compared with the transcript's own
// words; used when no vocabulary-size pair was chosen.
inline constexpr float defaultCbw = 3.0f;
inline constexpr float defaultAlpha = 0.5f;
// Seconds around a transcript span whose constrained CTC score is computed.
inline constexpr double defaultMarginSeconds = 0.5;

// More terms than this make a large vocabulary.
inline constexpr int largeVocabThreshold = 10;
// A caller-given spotter floor is lowered by thresholdRelaxationPerToken for every CTC token of a
// term beyond this many.
inline constexpr int baselineTokenCountForThreshold = 3;
inline constexpr float thresholdRelaxationPerToken = 1.0f;

// Adaptive cbw of the rescorer's configuration.
inline constexpr int defaultReferenceTokenCount = 3;
inline constexpr bool defaultUseAdaptiveThresholds = true;

// Without a BK-tree the rescorer runs its term-centric pass.
inline constexpr bool useBkTree = false;
inline constexpr int bkTreeMaxDistance = 3;

// The rescoring thresholds that go with a vocabulary size.
struct VocabSizeConfig {
    float minSimilarity = 0;
    float cbw = 0;  // context-biasing weight

    bool operator==(const VocabSizeConfig&) const = default;
};

// Large vocabularies (more than largeVocabThreshold terms): similarity 0.6 and weight 2.5;
// any other count, zero and negative ones included: 0.5 and 3.0.
constexpr VocabSizeConfig rescorerConfig(int vocabSize) {
    if (vocabSize > largeVocabThreshold) return {0.6f, 2.5f};
    return {minSimilarityFloor, defaultCbw};
}

}  // namespace korvane::ContextBiasingConstants
