#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyTerm.h"

namespace korvane {

// Vocabulary terms indexed by the edit distance (over characters) between their lower-cased
// texts, punctuation and spacing kept, so a search compares the query with only the nearby keys.
// Immutable once built; copies share the nodes and searches may run concurrently.
class BKTree {
public:
    struct Node {
        CustomVocabularyTerm term;
        std::string normalizedText;         // the term's textLowercased
        int distance = 0;                   // from the parent's key; 0 at the root
        std::vector<Node> children;         // ascending distance, so searches visit them in a fixed order
        std::vector<std::string> clusters;  // the key's characters, decomposed, for the distance
    };

    struct SearchResult {
        CustomVocabularyTerm term;
        std::string normalizedText;
        int distance = 0;

        bool operator==(const SearchResult&) const = default;
    };

    BKTree() = default;
    // The tree that inserting the terms one by one, in order, would give; equal keys are all kept.
    explicit BKTree(const std::vector<CustomVocabularyTerm>& terms);

    // Every term whose key lies within maxDistance of the lower-cased query, in visiting order;
    // nothing for a negative maxDistance.
    std::vector<SearchResult> search(std::string_view query, int maxDistance) const;

    bool isEmpty() const { return root_ == nullptr; }
    int count() const { return termCount_; }
    const Node* root() const { return root_.get(); }

    // The characters of a text as the distance compares them.
    static std::vector<std::string> distanceClusters(std::string_view text);

private:
    std::shared_ptr<const Node> root_;
    int termCount_ = 0;
};

}  // namespace korvane
