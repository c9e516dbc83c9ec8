#pragma once

#include <string>

namespace korvane {

// One term recognition should favour.
struct CustomVocabularyTerm {
    std::string text;  // as it should appear in the transcript

    bool operator==(const CustomVocabularyTerm&) const = default;
};

}  // namespace korvane
