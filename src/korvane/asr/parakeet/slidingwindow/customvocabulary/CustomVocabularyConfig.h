#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

namespace korvane {

// The JSON form of a vocabulary file, as read and written:
//
//     {"alpha": 0.5, "terms": [{"text": "Ravik", "weight": 2, "aliases": ["ravic"],
//      "tokenIds": [1, 2], "ctcTokenIds": [3]}], "minCtcScore": -12, "minSimilarity": 0.52,
//      "minCombinedConfidence": 0.54, "minTermLength": 3}
//
// Only "terms" and each term's "text" are required; null counts as absent; other keys are
// ignored; keys are matched exactly.
struct CustomVocabularyConfig {
    std::optional<float> alpha;
    std::vector<CustomVocabularyTerm> terms;
    std::optional<float> minCtcScore;
    std::optional<float> minSimilarity;
    std::optional<float> minCombinedConfidence;
    std::optional<int> minTermLength;

    // Throws DecodingError for text that is not a JSON object, a missing required key or a value
    // of the wrong type (naming the key).
    static CustomVocabularyConfig fromJSON(std::string_view json);
    // The keys in field order, absent values left out.
    std::string toJSON() const;

    bool operator==(const CustomVocabularyConfig&) const = default;
};

}  // namespace korvane
