#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BKTree.h"

using korvane::BKTree;
using korvane::CustomVocabularyTerm;

namespace {

std::vector<CustomVocabularyTerm> termsOf(const std::vector<std::string>& texts) {
    std::vector<CustomVocabularyTerm> terms;
    for (const auto& text : texts) terms.emplace_back(text);
    return terms;
}

std::vector<std::string> foundTexts(const BKTree& tree, const std::string& query, int maxDistance) {
    std::vector<std::string> texts;
    for (const auto& result : tree.search(query, maxDistance)) texts.push_back(result.term.text());
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace

TEST(BKTree, EmptyTreeFindsNothing) {
    const BKTree tree(std::vector<CustomVocabularyTerm>{});
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.count(), 0);
    EXPECT_TRUE(tree.search("anything", 3).empty());
}

TEST(BKTree, LaterTermsDescendThroughTheirDistanceAndSearchesPruneByIt) {
    const BKTree tree(termsOf({"book", "books", "boot", "cook"}));
    ASSERT_FALSE(tree.isEmpty());
    EXPECT_EQ(tree.count(), 4);
    const auto* root = tree.root();
    EXPECT_EQ(root->normalizedText, "book");
    ASSERT_EQ(root->children.size(), 1u);
    const auto& books = root->children[0];
    EXPECT_EQ(books.normalizedText, "books");
    EXPECT_EQ(books.distance, 1);
    ASSERT_EQ(books.children.size(), 1u);
    EXPECT_EQ(books.children[0].normalizedText, "boot");
    EXPECT_EQ(books.children[0].distance, 2);
    ASSERT_EQ(books.children[0].children.size(), 1u);
    EXPECT_EQ(books.children[0].children[0].normalizedText, "cook");
    EXPECT_EQ(books.children[0].children[0].distance, 2);

    EXPECT_EQ(foundTexts(tree, "look", 1), (std::vector<std::string>{"book", "cook"}));
    EXPECT_EQ(foundTexts(tree, "LOOK", 2), (std::vector<std::string>{"book", "books", "boot", "cook"}));
}

TEST(BKTree, KeysAreLowerCasedTextsWithPunctuationKept) {
    const BKTree tree(termsOf({"Cat", "cat", "CAT", "AT&T", "dog"}));
    EXPECT_EQ(foundTexts(tree, "cat", 0), (std::vector<std::string>{"CAT", "Cat", "cat"}));
    const auto att = tree.search("ATT", 1);
    ASSERT_EQ(att.size(), 1u);
    EXPECT_EQ(att[0].normalizedText, "at&t");
    EXPECT_EQ(att[0].distance, 1);
    EXPECT_TRUE(tree.search("cat", -1).empty());
}

TEST(BKTree, SearchMatchesALinearScanOverManyTerms) {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back(std::string(1, static_cast<char>('a' + i % 7)) + std::to_string(i * 37 % 101) + "x");
    const BKTree tree(termsOf(texts));
    for (const std::string query : {"a12x", "c3", "g100x", "zzzz"}) {
        for (int d = 0; d <= 3; ++d) {
            std::vector<std::string> expected;
            for (const auto& result : BKTree(termsOf(texts)).search(query, 99))
                if (result.distance <= d) expected.push_back(result.term.text());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(foundTexts(tree, query, d), expected) << query << " " << d;
        }
    }
}
