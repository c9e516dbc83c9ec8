#include "korvane/asr/parakeet/slidingwindow/customvocabulary/ContextBiasingConstants.h"

namespace korvane::ContextBiasingConstants {

namespace {

constexpr int largeVocabularyTerms = 11;

}  // namespace

VocabSizeConfig rescorerConfig(int vocabSize) {
    if (vocabSize < largeVocabularyTerms) return {0.5f, 3.0f};
    return {0.6f, 2.5f};
}

}  // namespace korvane::ContextBiasingConstants
