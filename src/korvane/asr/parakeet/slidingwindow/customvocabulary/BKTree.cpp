#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BKTree.h"

#include <algorithm>
#include <utility>

#include "korvane/shared/StringUtils.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace {

struct Item {
    const CustomVocabularyTerm* term;
    std::vector<std::string> clusters;
};

BKTree::Node buildTree(std::vector<Item> items, int distance) {
    BKTree::Node node{*items.front().term, items.front().term->textLowercased(), distance, {}, std::move(items.front().clusters)};
    // Buckets in ascending distance; each keeps the items' order.
    std::vector<std::pair<int, std::vector<Item>>> buckets;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const int d = StringUtils::levenshteinDistance(items[i].clusters, node.clusters);
        auto bucket = std::lower_bound(buckets.begin(), buckets.end(), d, [](const auto& b, int key) { return b.first < key; });
        if (bucket == buckets.end() || bucket->first != d) bucket = buckets.insert(bucket, {d, {}});
        bucket->second.push_back(std::move(items[i]));
    }
    node.children.reserve(buckets.size());
    for (auto& [d, bucket] : buckets) node.children.push_back(buildTree(std::move(bucket), d));
    return node;
}

}  // namespace

std::vector<std::string> BKTree::distanceClusters(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
    if (plain) {
        // Plain ASCII without carriage returns: every byte is a character of its own.
        std::vector<std::string> bytes;
        bytes.reserve(text.size());
        for (char c : text) bytes.emplace_back(1, c);
        return bytes;
    }
    auto clusters = platform::text::graphemeClusters(text);
    for (auto& cluster : clusters) cluster = platform::text::decomposed(cluster);
    return clusters;
}

BKTree::BKTree(const std::vector<CustomVocabularyTerm>& terms) : termCount_(static_cast<int>(terms.size())) {
    if (terms.empty()) return;
    std::vector<Item> items;
    items.reserve(terms.size());
    for (const auto& term : terms) items.push_back({&term, distanceClusters(term.textLowercased())});
    root_ = std::make_shared<const Node>(buildTree(std::move(items), 0));
}

std::vector<BKTree::SearchResult> BKTree::search(std::string_view query, int maxDistance) const {
    std::vector<SearchResult> results;
    if (!root_ || maxDistance < 0) return results;
    const auto q = distanceClusters(platform::text::lowercased(query));
    std::vector<const Node*> stack{root_.get()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        const int d = StringUtils::levenshteinDistance(q, node->clusters);
        if (d <= maxDistance) results.push_back({node->term, node->normalizedText, d});
        const int low = std::max(0, d - maxDistance);
        const int high = d + maxDistance;
        for (const auto& child : node->children)
            if (child.distance >= low && child.distance <= high) stack.push_back(&child);
    }
    return results;
}

}  // namespace korvane
