#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// One term recognition should favour, with its other forms and token ids. An immutable value;
// textLowercased is always text lowercased (locale-independent Unicode lowercasing).
class CustomVocabularyTerm {
public:
    CustomVocabularyTerm(std::string text, std::optional<float> weight = std::nullopt,
                         std::optional<std::vector<std::string>> aliases = std::nullopt,
                         std::optional<std::vector<int>> tokenIds = std::nullopt,
                         std::optional<std::vector<int>> ctcTokenIds = std::nullopt);

    // As it should appear in the transcript.
    const std::string& text() const { return text_; }
    std::optional<float> weight() const { return weight_; }
    // Other written or spoken forms; loaders never leave an empty list (it becomes absent).
    const std::optional<std::vector<std::string>>& aliases() const { return aliases_; }
    // The keyword spotter's fallback when ctcTokenIds is absent.
    const std::optional<std::vector<int>>& tokenIds() const { return tokenIds_; }
    // The term's ids in the CTC model's vocabulary.
    const std::optional<std::vector<int>>& ctcTokenIds() const { return ctcTokenIds_; }
    const std::string& textLowercased() const { return textLowercased_; }

    bool operator==(const CustomVocabularyTerm&) const = default;

private:
    std::string text_;
    std::optional<float> weight_;
    std::optional<std::vector<std::string>> aliases_;
    std::optional<std::vector<int>> tokenIds_;
    std::optional<std::vector<int>> ctcTokenIds_;
    std::string textLowercased_;
};

}  // namespace korvane
