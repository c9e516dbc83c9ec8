#include <gtest/gtest.h>

#include "CtcFixture.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/BpeTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcTokenizer.h"
#include "korvane/shared/DecodingError.h"
#include "support/ThrownError.h"

using korvane::BpeTokenizer;
using korvane::CtcTokenizer;
using testsupport::thrownError;
using Ids = std::vector<int>;
namespace fs = std::filesystem;

namespace {

// A description with the given "model" members after "type": "BPE" and optional top-level
// added tokens.
std::string description(const std::string& vocab, const std::string& merges, const std::string& addedTokens = "") {
    std::string json = R"({"model": {"type": "BPE", "vocab": )" + vocab + R"(, "merges": )" + merges + "}";
    if (!addedTokens.empty()) json += R"(, "added_tokens": )" + addedTokens;
    return json + "}";
}

// One id per letter, "▁" 1 and "<unk>" 0.
const std::string letters =
    R"({"<unk>": 0, "▁": 1, "n": 2, "e": 3, "w": 4, "y": 5, "o": 6, "r": 7, "k": 8, "a": 9, "b": 10, "c": 11, "ab": 12, "bc": 13, "aa": 14, "abc": 15, "é": 16, "▁ab": 17})";

}  // namespace

TEST(BpeTokenizerTest, DescriptionErrors) {
    struct Row {
        std::string json;
        BpeTokenizer::Error::Kind kind;
        std::string text;
    };
    using Kind = BpeTokenizer::Error::Kind;
    const Row rows[] = {
        {"[]", Kind::invalidJSON, "Invalid JSON: Root is not a dictionary"},
        {"{}", Kind::missingField, "Missing required field: model"},
        {R"({"model": []})", Kind::missingField, "Missing required field: model"},
        {R"({"model": {"vocab": {}, "merges": []}})", Kind::missingField, "Missing required field: model.type"},
        {R"({"model": {"type": 1}})", Kind::missingField, "Missing required field: model.type"},
        {R"({"model": {"type": "WordPiece", "vocab": {}}})", Kind::unsupportedTokenizerType,
         "Unsupported tokenizer type: WordPiece. Only 'BPE' is supported."},
        {R"({"model": {"type": "bpe"}})", Kind::unsupportedTokenizerType, "Unsupported tokenizer type: bpe. Only 'BPE' is supported."},
        {R"({"model": {"type": "BPE", "merges": []}})", Kind::missingField, "Missing required field: model.vocab"},
        {description(R"({"a": "1"})", "[]"), Kind::missingField, "Missing required field: model.vocab"},
        {description(R"({"a": true})", "[]"), Kind::missingField, "Missing required field: model.vocab"},
        {description(R"({"a": 1.5})", "[]"), Kind::missingField, "Missing required field: model.vocab"},
        {description(R"({"a": 4294967296})", "[]"), Kind::missingField, "Missing required field: model.vocab"},
        {description("{}", "{}"), Kind::missingField, "Missing required field: model.merges"},
        {description(R"({"a": 0, "b": 1})", R"([["a", "b"]])"), Kind::missingField, "Missing required field: model.merges"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const auto error = thrownError<BpeTokenizer::Error>([&] { BpeTokenizer::parse(row.json); });
        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.description(), row.text);
    }
    EXPECT_THROW(BpeTokenizer::parse(R"({"model": )"), korvane::DecodingError);

    testsupport::TemporaryDirectory dir;
    const auto missing = thrownError<BpeTokenizer::Error>([&] { BpeTokenizer::load(dir.path()); });
    EXPECT_EQ(missing.description(), "tokenizer.json not found at " + (dir / "tokenizer.json").string());
}

TEST(BpeTokenizerTest, MergeStringsAddedTokensAndWhatIsIgnored) {
    const auto tokenizer = BpeTokenizer::parse(description(
        R"({"a": 0, "b": 1})", R"(["a b", "ab", "  c d", "e  f", "g ", "", " ", "h i j"])",
        R"([{"content": "<x>", "id": 7}, {"content": "<y>"}, {"id": 9}, {"content": 3, "id": 4}, {"content": "<x>", "id": 8}])"));
    EXPECT_EQ(tokenizer.merges(), (std::vector<BpeTokenizer::Merge>{{"a", "b"}, {"c", "d"}, {"e", " f"}, {"h", "i j"}}));
    EXPECT_EQ(tokenizer.addedTokens(), (std::unordered_map<std::string, int>{{"<x>", 8}}));
    EXPECT_EQ(tokenizer.vocab(), (std::unordered_map<std::string, int>{{"a", 0}, {"b", 1}}));

    // Added tokens that are not all objects count as none; the other sections are never read.
    for (const char* added : {R"([{"content": "<x>", "id": 7}, 3])", R"({"content": "<x>", "id": 7})"}) {
        SCOPED_TRACE(added);
        const std::string json = R"({"normalizer": 5, "pre_tokenizer": "x", "decoder": [], "post_processor": null, "added_tokens": )" +
                                 std::string(added) + R"(, "model": {"type": "BPE", "vocab": {}, "merges": [], "dropout": "x"}})";
        EXPECT_TRUE(BpeTokenizer::parse(json).addedTokens().empty());
    }
}

TEST(BpeTokenizerTest, TextIsNormalisedAndMarkedBeforeMerging) {
    const auto tokenizer = BpeTokenizer::parse(description(letters, "[]"));
    const Ids newYork = {1, 2, 3, 4, 1, 5, 6, 7, 8};  // ▁ n e w ▁ y o r k
    EXPECT_EQ(tokenizer.encode("new york"), newYork);
    EXPECT_EQ(tokenizer.encode("NEW York"), newYork);
    EXPECT_EQ(tokenizer.encode("\uff2e\uff25\uff37 york"), newYork) << "full-width letters";
    EXPECT_EQ(tokenizer.encode("new york", true), newYork);
    EXPECT_EQ(tokenizer.encode(""), (Ids{1}));
    EXPECT_EQ(tokenizer.encode("  "), (Ids{1, 1, 1}));
    EXPECT_EQ(tokenizer.encode("new\tyork"), (Ids{1, 2, 3, 4, 0, 5, 6, 7, 8})) << "other whitespace is an ordinary character";
    // Characters, not scalars: "e" + U+0301 is one symbol, equal to the vocabulary's "é".
    EXPECT_EQ(tokenizer.encode("Ne\u0301"), (Ids{1, 2, 16}));
    EXPECT_EQ(tokenizer.encode("\u0301"), (Ids{0})) << "a leading mark joins the word start";
}

TEST(BpeTokenizerTest, MergesApplyByRankAndEveryOccurrenceAtOnce) {
    struct Row {
        const char* merges;
        const char* text;
        Ids ids;
    };
    const Row rows[] = {
        {R"(["b c", "a b"])", "abc", {1, 9, 13}},          // the lower rank first, though further right
        {R"(["a b", "b c", "ab c"])", "abc", {1, 15}},     // then merged results merge on
        {R"(["a b", "b c", "a b"])", "abc", {1, 12, 11}},  // a repeated pair keeps its first position
        {R"(["x", "b c", "a b"])", "abc", {1, 9, 13}},     // a skipped string still takes no rank
        {R"(["a a"])", "aaa", {1, 14, 9}},                 // leftmost first, no overlap
        {R"(["a a"])", "aaaa", {1, 14, 14}},               // all occurrences in one round
        {R"(["a b", "▁ ab"])", "ab ab", {17, 17}},         // "▁" pairs like any symbol
        {R"(["a b", "ab a"])", "aba", {1, 0}},             // merged into a symbol the vocabulary lacks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.merges) + " " + row.text);
        EXPECT_EQ(BpeTokenizer::parse(description(letters, row.merges)).encode(row.text), row.ids);
    }
}

TEST(BpeTokenizerTest, UnknownSymbolsAndAddedTokens) {
    // Added tokens first, then the vocabulary, then "<unk>" from either, else 0.
    const std::string vocab = R"({"▁": 1, "a": 2, "<unk>": 5})";
    EXPECT_EQ(BpeTokenizer::parse(description(vocab, "[]")).encode("az"), (Ids{1, 2, 5}));
    EXPECT_EQ(BpeTokenizer::parse(description(vocab, "[]", R"([{"content": "a", "id": 40}, {"content": "<unk>", "id": 41}])")).encode("az"),
              (Ids{1, 40, 41}));
    EXPECT_EQ(BpeTokenizer::parse(description(R"({"▁": 1, "a": 2})", "[]")).encode("az"), (Ids{1, 2, 0}));
    EXPECT_EQ(BpeTokenizer::parse(description(R"({"a": 2})", "[]")).encode(""), (Ids{0})) << "no word-start token";
    // Canonically equivalent spellings in the description are one token.
    EXPECT_EQ(BpeTokenizer::parse(description(R"({"▁": 1, "e\u0301": 7, "x": 8})", R"(["x e\u0301"])", R"([{"content": "xé", "id": 9}])"))
                  .encode("x\u00e9"),
              (Ids{1, 9}));
}

TEST(CtcTokenizerTest, LoadingFromAModelFolder) {
    testsupport::TemporaryDirectory dir;
    const auto notFound = thrownError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); });
    EXPECT_EQ(notFound.kind(), CtcTokenizer::Error::Kind::tokenizerNotFound);
    EXPECT_EQ(notFound.description(), "tokenizer.json not found at " + dir.path().string()) << "the folder, not the file";

    dir.write("tokenizer.json", "[1]");
    const auto wrapped = thrownError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); });
    EXPECT_EQ(wrapped.kind(), CtcTokenizer::Error::Kind::initializationFailed);
    EXPECT_EQ(wrapped.description(), "Failed to initialize HuggingFace tokenizer: Invalid JSON: Root is not a dictionary");
    dir.write("tokenizer.json", R"({"model": {"type": "Unigram"}})");
    EXPECT_EQ(thrownError<CtcTokenizer::Error>([&] { CtcTokenizer::load(dir.path()); }).description(),
              "Failed to initialize HuggingFace tokenizer: Unsupported tokenizer type: Unigram. Only 'BPE' is supported.");

    dir.write("tokenizer.json", ctctest::tokenizerJson);
    const auto tokenizer = CtcTokenizer::load(dir.path());
    EXPECT_EQ(tokenizer.encode("Ravik"), (Ids{10, 9}));
    EXPECT_EQ(tokenizer.encode(""), (Ids{1}));
    EXPECT_EQ(CtcTokenizer::Error::missingFile("vocab.json", dir.path()).description(),
              "Missing required file 'vocab.json' in " + dir.path().string());
    EXPECT_EQ(CtcTokenizer::Error::applicationSupportNotFound().description(), "Application Support directory not found");
}

TEST(CtcTokenizerTest, TheDefaultFolderIsThe110MModelsWhateverTheVariant) {
    testsupport::TemporaryDirectory home;
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", home.path().string());
    home.write("Korvane/Models/parakeet-ctc-0.6b-coreml/tokenizer.json", ctctest::tokenizerJson);
    EXPECT_EQ(thrownError<CtcTokenizer::Error>([] { CtcTokenizer::load(); }).description(),
              "tokenizer.json not found at " + (home / "Korvane/Models/parakeet-ctc-110m-coreml").string());
    home.write("Korvane/Models/parakeet-ctc-110m-coreml/tokenizer.json", ctctest::tokenizerJson);
    EXPECT_EQ(CtcTokenizer::load().encode("rav"), (Ids{10}));
}
