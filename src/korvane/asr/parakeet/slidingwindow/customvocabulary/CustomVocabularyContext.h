#pragma once

#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

namespace korvane {

// A loaded custom vocabulary with its thresholds.
struct CustomVocabularyContext {
    std::vector<CustomVocabularyTerm> terms;
    float minSimilarity = 0.52f;  // the vocabulary's own similarity floor for rescoring

    bool operator==(const CustomVocabularyContext&) const = default;
};

}  // namespace korvane
