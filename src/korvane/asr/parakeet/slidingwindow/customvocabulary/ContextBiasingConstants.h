#pragma once

// Tuning numbers of custom-vocabulary boosting.
namespace korvane::ContextBiasingConstants {

// The rescoring thresholds chosen by the size of a vocabulary.
struct VocabSizeConfig {
    float minSimilarity = 0;
    float cbw = 0;  // context-biasing weight

    bool operator==(const VocabSizeConfig&) const = default;
};

// Up to 10 terms: similarity 0.5 and weight 3.0; larger vocabularies: 0.6 and 2.5.
VocabSizeConfig rescorerConfig(int vocabSize);

}  // namespace korvane::ContextBiasingConstants
