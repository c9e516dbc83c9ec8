#include <gtest/gtest.h>

#include <cmath>

#include "korvane/shared/TokenLanguageFilter.h"

using korvane::Language;
using korvane::Script;
namespace filter = korvane::TokenLanguageFilter;

namespace {

using Vocabulary = std::unordered_map<int, std::string>;

const Vocabulary vocabulary{
    {5, "\u2581\u043f\u0440\u0438"},  // "▁при"
    {9, "\u2581pri"},
    {11, "\u2581"},
    {12, "\u2581\u00e9t\u00e9"},  // "▁été"
    {-4, "\u2581\u4e2d"},         // "▁中"
};

}  // namespace

TEST(Language, CodesScriptsAndOrder) {
    const char* codes[] = {"en", "es", "fr", "de", "it", "pt", "ro", "pl", "cs", "sk", "sl", "hr", "bs", "ru", "uk", "be", "bg", "sr"};
    ASSERT_EQ(korvane::allLanguages().size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        const Language language = korvane::allLanguages()[i];
        EXPECT_EQ(korvane::rawValue(language), codes[i]);
        EXPECT_EQ(korvane::languageFromRawValue(codes[i]), language);
        EXPECT_EQ(korvane::script(language), i >= 13 ? Script::cyrillic : Script::latin) << codes[i];
    }
    EXPECT_EQ(korvane::languageFromRawValue("sr"), Language::serbian);
    EXPECT_EQ(korvane::script(Language::serbian), Script::cyrillic);
    EXPECT_EQ(korvane::languageFromRawValue("EN"), std::nullopt);
    EXPECT_EQ(korvane::languageFromRawValue("ja"), std::nullopt);
    EXPECT_EQ(korvane::languageFromRawValue(""), std::nullopt);
}

TEST(TokenLanguageFilter, ScriptMembership) {
    struct Case {
        std::string text;
        bool latin;
        bool cyrillic;
    };
    const Case cases[] = {
        {"", true, true},
        {"don't", true, false},
        {"don\u2019t", false, false},           // typographic apostrophe
        {"12 ?? 3", true, true},
        {"\u043f\u0440\u0438\u0432\u0435\u0442", false, true},  // "привет"
        {"\u2581\u043f\u0440\u0438", false, false},  // the marker itself belongs to neither
        {"\u017e\u00e9\u1ebd\u0301", true, false},    // Latin Extended-A, Latin-1, Extended Additional, combining acute
        {"\u00a0\u024f", true, false},
        {"\u0250", false, false},                  // just past Latin Extended-B
        {"\x7f", true, true},                      // DEL is in the ASCII range of both
        {"\t", false, false},
        {"\u0085", false, false},
        {"\u0400\u04ff!", false, true},
        {"\u0500", false, false},
        {"\xff", false, false},                    // broken UTF-8
        {"\U0001F600", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter::matches(c.text, Script::latin), c.latin) << c.text;
        EXPECT_EQ(filter::matches(c.text, Script::cyrillic), c.cyrillic) << c.text;
    }
}

TEST(TokenLanguageFilter, TopKChoosesTheBestFittingCandidateWithASoftmaxOverAllOfThem) {
    auto choice = filter::filterTopK(std::vector{5, 9}, std::vector{2.0f, 1.0f}, vocabulary, Script::latin);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tokenId, 9);
    EXPECT_NEAR(choice->probability, std::exp(1.0) / (std::exp(2.0) + std::exp(1.0)), 1e-6);  // ≈ 0.269

    choice = filter::filterTopK(std::vector{5, 9}, std::vector{2.0f, 1.0f}, vocabulary, Script::cyrillic);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tokenId, 5);

    // A lone marker fits every script; an equal logit never replaces an earlier winner.
    choice = filter::filterTopK(std::vector{11, 12, -4}, std::vector{0.5f, 0.5f, 3.0f}, vocabulary, Script::cyrillic);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->tokenId, 11);
    choice = filter::filterTopK(std::vector{12, 11}, std::vector{0.5f, 0.5f}, vocabulary, Script::latin);
    EXPECT_EQ(choice->tokenId, 12);
    EXPECT_FLOAT_EQ(choice->probability, 0.5f);
}

TEST(TokenLanguageFilter, TopKEdgeCases) {
    // Only as many candidates as there are logits: the third (the only latin one) is never seen.
    EXPECT_EQ(filter::filterTopK(std::vector{5, -4, 9}, std::vector{1.0f, 2.0f}, vocabulary, Script::latin), std::nullopt);
    EXPECT_EQ(filter::filterTopK(std::vector{9}, std::vector{1.0f}, Vocabulary{}, Script::latin), std::nullopt);
    EXPECT_EQ(filter::filterTopK({}, {}, vocabulary, Script::latin), std::nullopt);
    EXPECT_EQ(filter::filterTopK(std::vector{77, 9}, std::vector{5.0f, 1.0f}, vocabulary, Script::latin)->tokenId, 9)
        << "ids without a vocabulary entry are skipped";

    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(filter::filterTopK(std::vector{9, 5}, std::vector{nan, 1.0f}, vocabulary, Script::latin)->probability, 0.0f);
    EXPECT_EQ(filter::filterTopK(std::vector{9, 5}, std::vector{nan, nan}, vocabulary, Script::latin)->probability, 0.0f);
    EXPECT_EQ(filter::filterTopK(std::vector{9, 5}, std::vector{1.0f, inf}, vocabulary, Script::latin)->probability, 0.0f);
    EXPECT_FLOAT_EQ(filter::filterTopK(std::vector{9, 5}, std::vector{1.0f, nan}, vocabulary, Script::latin)->probability, 0.0f)
        << "a not-a-number logit spoils the sum";
}

TEST(TokenLanguageFilter, StepFilterReplacesOnlyOffScriptTokens) {
    const std::vector<int> ids{5, 9};
    const std::vector<float> logits{2.0f, 1.0f};
    struct Case {
        int token;
        std::optional<Language> language;
        bool withTopK;
        bool withVocabulary;
        int blankId;
        int expectedToken;
    };
    const Case cases[] = {
        {5, Language::polish, true, true, 8192, 9},       // cyrillic piece in Polish speech
        {5, Language::russian, true, true, 8192, 5},      // fits already
        {8192, Language::polish, true, true, 8192, 8192}, // blank
        {5, std::nullopt, true, true, 8192, 5},
        {5, Language::polish, false, true, 8192, 5},
        {5, Language::polish, true, false, 8192, 5},
        {11, Language::polish, true, true, 8192, 11},     // empty once the marker is gone
        {77, Language::polish, true, true, 8192, 77},     // not in the vocabulary
    };
    for (const Case& c : cases) {
        int token = c.token;
        float score = 0.99f;
        const filter::TopKCandidates candidates =
            c.withTopK ? filter::TopKCandidates{.topKIds = ids, .topKLogits = logits} : filter::TopKCandidates{};
        filter::filterToken(token, score, candidates, c.language, c.withVocabulary ? &vocabulary : nullptr, c.blankId);
        EXPECT_EQ(token, c.expectedToken) << c.token;
        if (token == c.token) {
            EXPECT_EQ(score, 0.99f);
        }
    }
    int token = 5;
    float score = 0.99f;
    filter::filterToken(token, score, {.topKIds = ids, .topKLogits = logits}, Language::czech, &vocabulary, 8192);
    EXPECT_NEAR(score, 0.2689414f, 1e-6);

    // No fitting candidate: unchanged.
    token = 5;
    score = 0.99f;
    const std::vector<int> onlyCyrillic{5};
    filter::filterToken(token, score, {.topKIds = onlyCyrillic, .topKLogits = logits}, Language::czech, &vocabulary, 8192);
    EXPECT_EQ(token, 5);
    EXPECT_EQ(score, 0.99f);
}
