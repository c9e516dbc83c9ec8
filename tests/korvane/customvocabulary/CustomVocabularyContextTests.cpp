#include <gtest/gtest.h>

#include "CtcFixture.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CtcTokenizer.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyConfig.h"
#include "korvane/asr/parakeet/slidingwindow/customvocabulary/CustomVocabularyContext.h"
#include "korvane/shared/DecodingError.h"
#include "support/ThrownError.h"

using korvane::CustomVocabularyConfig;
using korvane::CustomVocabularyContext;
using korvane::CustomVocabularyTerm;
using korvane::DecodingError;
using testsupport::thrownError;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// The captured warning lines of the vocabulary's logger, as standard error shows them.
Strings warnings(const testsupport::CapturingLog& log) {
    Strings lines;
    for (const auto& line : log.stderrLines()) {
        const std::string marker = "[WARN] [Korvane.CustomVocabulary] ";
        if (const auto at = line.find(marker); at != std::string::npos)
            lines.push_back(line.substr(at + marker.size(), line.size() - at - marker.size() - 1));
    }
    return lines;
}

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\t')
            quoted += "\\t";
        else if (c == '"')
            quoted += "\\\"";
        else
            quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

TEST(CustomVocabularyTermTest, TheLowercasedTextFollowsTheText) {
    const CustomVocabularyTerm term("ÆSIR Straße İstanbul");
    EXPECT_EQ(term.textLowercased(), "æsir straße i\u0307stanbul") << "root-locale lowercasing";
    EXPECT_EQ(term.weight(), std::nullopt);
    EXPECT_EQ(term.aliases(), std::nullopt);
}

TEST(CustomVocabularyJsonTest, AbsentThresholdsTakeTheirDefaults) {
    testsupport::CapturingLog log;
    for (const char* document : {R"({"terms": []})", R"({"terms": [], "alpha": null, "minTermLength": null, "other": [1, 2]})"}) {
        SCOPED_TRACE(document);
        const auto context = CustomVocabularyContext::fromJSON(document);
        EXPECT_TRUE(context.terms.empty());
        EXPECT_EQ(context.alpha, 0.5f);
        EXPECT_EQ(context.minCtcScore, -12.0f);
        EXPECT_EQ(context.minSimilarity, 0.52f);
        EXPECT_EQ(context.minCombinedConfidence, 0.54f);
        EXPECT_EQ(context.minTermLength, 3);
    }
}

TEST(CustomVocabularyJsonTest, EveryFieldIsReadAndTheConfigurationWritesTheSameKeysBack) {
    const std::string document =
        R"({"alpha":0.25,"terms":[{"text":"Ravik","weight":2.5,"aliases":["ravic","rah vick"],"tokenIds":[1,2],"ctcTokenIds":[10,9]},)"
        R"({"text":"Korvane"}],"minCtcScore":-9.5,"minSimilarity":0.6,"minCombinedConfidence":0.7,"minTermLength":4})";
    const auto context = CustomVocabularyContext::fromJSON(document);
    ASSERT_EQ(context.terms.size(), 2u);
    EXPECT_EQ(context.terms[0],
              CustomVocabularyTerm("Ravik", 2.5f, Strings{"ravic", "rah vick"}, std::vector<int>{1, 2}, std::vector<int>{10, 9}));
    EXPECT_EQ(context.terms[0].textLowercased(), "ravik");
    EXPECT_EQ(context.terms[1], CustomVocabularyTerm("Korvane"));
    EXPECT_EQ(context.alpha, 0.25f);
    EXPECT_EQ(context.minCtcScore, -9.5f);
    EXPECT_EQ(context.minSimilarity, 0.6f);
    EXPECT_EQ(context.minCombinedConfidence, 0.7f);
    EXPECT_EQ(context.minTermLength, 4);

    const auto config = CustomVocabularyConfig::fromJSON(document);
    EXPECT_EQ(config.toJSON(), document);
    EXPECT_EQ(CustomVocabularyConfig{}.toJSON(), R"({"terms":[]})");
}

TEST(CustomVocabularyJsonTest, MissingRequiredKeysAndWrongTypesFail) {
    struct Row {
        const char* document;
        DecodingError::Kind kind;
        const char* key;
    };
    const Row rows[] = {
        {"{}", DecodingError::Kind::keyNotFound, "terms"},
        {R"({"terms": null})", DecodingError::Kind::keyNotFound, "terms"},
        {R"({"terms": [{"weight": 1}]})", DecodingError::Kind::keyNotFound, "text"},
        {R"({"terms": {"text": "a"}})", DecodingError::Kind::typeMismatch, "terms"},
        {R"({"terms": ["a"]})", DecodingError::Kind::typeMismatch, "terms"},
        {R"({"terms": [{"text": 1}]})", DecodingError::Kind::typeMismatch, "text"},
        {R"({"terms": [{"text": "a", "weight": "2"}]})", DecodingError::Kind::typeMismatch, "weight"},
        {R"({"terms": [{"text": "a", "aliases": ["b", 3]}]})", DecodingError::Kind::typeMismatch, "aliases"},
        {R"({"terms": [{"text": "a", "tokenIds": [1.5]}]})", DecodingError::Kind::typeMismatch, "tokenIds"},
        {R"({"terms": [{"text": "a", "ctcTokenIds": 4}]})", DecodingError::Kind::typeMismatch, "ctcTokenIds"},
        {R"({"terms": [], "alpha": true})", DecodingError::Kind::typeMismatch, "alpha"},
        {R"({"terms": [], "minSimilarity": 1e39})", DecodingError::Kind::typeMismatch, "minSimilarity"},
        {R"({"terms": [], "minTermLength": 2.5})", DecodingError::Kind::typeMismatch, "minTermLength"},
        {R"(["terms"])", DecodingError::Kind::dataCorrupted, ""},
        {R"({"terms": [)", DecodingError::Kind::dataCorrupted, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        const auto error = thrownError<DecodingError>([&] { CustomVocabularyContext::fromJSON(row.document); });
        EXPECT_EQ(error.kind(), row.kind);
        EXPECT_EQ(error.key(), row.key);
    }
}

TEST(CustomVocabularyJsonTest, TermsAreCleanedAndTheirWarningsLoggedInOrder) {
    struct Row {
        std::string text;
        std::optional<std::string> stored;  // nothing: dropped
        Strings logged;
    };
    const Row rows[] = {
        {"Zoë", "Zoë", {"Term 'Zoë': contains diacritics - consider adding ASCII alias"}},
        {"R2-D2", "R2-D2", {"Term 'R2-D2': contains numbers, contains unusual characters"}},
        {"O'Neil-Smith", "O'Neil-Smith", {}},
        {"a\tb", "ab", {"Term 'a\tb': contains control characters"}},
        // Other whitespace goes only when a control character is there too.
        {"a\u00a0\tb", "ab", {"Term 'a\u00a0\tb': contains control characters"}},
        {"a\u00a0b", "a\u00a0b", {}},
        {"a\u200bb", "a\u200bb", {"Term 'a\u200bb': contains control characters, contains unusual characters"}},
        {"  ", "  ", {}},
        {"Café 3\t",
         "Café 3",
         {"Term 'Café 3\t': contains control characters, contains diacritics - consider adding ASCII alias, contains numbers, contains "
          "unusual characters"}},
        {"", std::nullopt, {"Term '' is empty after sanitization, skipping"}},
        {"\t", std::nullopt, {"Term '\t': contains control characters", "Term '\t' is empty after sanitization, skipping"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        testsupport::CapturingLog log;
        const auto context = CustomVocabularyContext::fromJSON(R"({"terms": [{"text": )" + jsonString(row.text) + "}]}");
        EXPECT_EQ(warnings(log), row.logged);
        if (row.stored) {
            ASSERT_EQ(context.terms.size(), 1u);
            EXPECT_EQ(context.terms[0].text(), *row.stored);
        } else {
            EXPECT_TRUE(context.terms.empty());
        }
    }
}

TEST(CustomVocabularyJsonTest, AliasesAreCleanedSilentlyAndAnEmptyListBecomesAbsent) {
    testsupport::CapturingLog log;
    const auto context = CustomVocabularyContext::fromJSON(
        R"({"terms": [{"text": "a", "aliases": ["", "x\ty", "Zoë"]}, {"text": "b", "aliases": []}, {"text": "c", "aliases": ["\t", ""]}]})");
    ASSERT_EQ(context.terms.size(), 3u);
    EXPECT_EQ(context.terms[0].aliases(), (Strings{"xy", "Zoë"}));
    EXPECT_EQ(context.terms[1].aliases(), std::nullopt);
    EXPECT_EQ(context.terms[2].aliases(), std::nullopt);
    EXPECT_TRUE(warnings(log).empty());
}

TEST(CustomVocabularyTextTest, LineRules) {
    testsupport::CapturingLog log;
    const auto context = CustomVocabularyContext::fromSimpleFormat(
        "Ravik\n"
        "  # note\n"
        ": foo\n"
        "Foo:\n"
        "Foo: bar, , baz \n"
        "a: b:c\n"
        "Foo # note\n"
        "\t Korvane \t\n"
        "x\ty: z\t w\n"
        "\n"
        "Ravik\u2028last");
    const std::vector<CustomVocabularyTerm> expected = {
        {"Ravik", 10.0f},      {"Foo", 10.0f},     {"Foo", 10.0f, Strings{"bar", "baz"}}, {"a", 10.0f, Strings{"b:c"}},
        {"Foo # note", 10.0f}, {"Korvane", 10.0f}, {"xy", 10.0f, Strings{"z w"}},         {"Ravik", 10.0f},
        {"last", 10.0f},
    };
    EXPECT_EQ(context.terms, expected);
    EXPECT_EQ(context, (CustomVocabularyContext{expected}));
    EXPECT_TRUE(log.stderrLines().empty()) << "this loader logs nothing";
}

TEST(CustomVocabularyTextTest, FilesWithWindowsLineEndingsOrAByteOrderMarkReadTheSame) {
    testsupport::TemporaryDirectory dir;
    const auto unix = CustomVocabularyContext::loadFromSimpleFormat(dir.write("unix.txt", "Ravik: ravic\n# c\nKorvane\n"));
    EXPECT_EQ(unix.terms.size(), 2u);
    EXPECT_EQ(CustomVocabularyContext::loadFromSimpleFormat(dir.write("windows.txt", "Ravik: ravic\r\n# c\r\nKorvane\r\n")), unix);
    EXPECT_EQ(CustomVocabularyContext::loadFromSimpleFormat(dir.write("bom.txt", "\xEF\xBB\xBFRavik: ravic\n# c\nKorvane")), unix);
}

TEST(CustomVocabularyFilesTest, UnreadableFilesFailWithTheFileSystemError) {
    testsupport::TemporaryDirectory dir;
    const auto notUtf8 =
        thrownError<platform::SystemError>([&] { CustomVocabularyContext::loadFromSimpleFormat(dir.write("latin1.txt", "Caf\xe9\n")); });
    EXPECT_EQ(notUtf8.description(), "The file \u201clatin1.txt\u201d couldn\u2019t be opened using text encoding Unicode (UTF-8).");
    EXPECT_EQ(notUtf8.path(), dir / "latin1.txt");
    EXPECT_THROW(CustomVocabularyContext::loadFromSimpleFormat(dir / "missing.txt"), platform::SystemError);
    EXPECT_THROW(CustomVocabularyContext::load(dir / "missing.json"), platform::SystemError);
    EXPECT_EQ(CustomVocabularyContext::load(dir.write("v.json", R"({"terms": [{"text": "Ravik"}]})")).terms.at(0).text(), "Ravik");
}

class LoadWithCtcTokensTest : public ctctest::CtcHubTest {};

TEST_F(LoadWithCtcTokensTest, TermsGetTheCtcTokenIdsOfTheirTextFromTheFetchedModelSet) {
    testsupport::TemporaryDirectory dir;
    const fs::path file = dir.write("terms.txt", "Ravik: rah vick\nRAV\n");
    const auto [vocab, loadedModels] = CustomVocabularyContext::loadWithCtcTokens(file.string(), korvane::CtcModelVariant::ctc06b);
    ASSERT_EQ(vocab.terms.size(), 2u);
    EXPECT_EQ(vocab.terms[0], CustomVocabularyTerm("Ravik", 10.0f, Strings{"rah vick"}, std::nullopt, std::vector<int>{10, 9}));
    EXPECT_EQ(vocab.terms[1].ctcTokenIds(), (std::vector<int>{10}));
    EXPECT_EQ(vocab.minSimilarity, 0.52f);
    EXPECT_EQ(loadedModels.variant, korvane::CtcModelVariant::ctc06b);
    EXPECT_EQ(loadedModels.vocabulary.size(), 11u);
    EXPECT_TRUE(fs::exists(models / "parakeet-ctc-0.6b-coreml" / "tokenizer.json"));

    // Present now: a second load asks the hub for nothing.
    const auto requests = fileRequests();
    CustomVocabularyContext::loadWithCtcTokens(file.string(), korvane::CtcModelVariant::ctc06b);
    EXPECT_EQ(fileRequests(), requests);

    // The tokenizer's error passes through unchanged.
    fs::remove(models / "parakeet-ctc-0.6b-coreml" / "tokenizer.json");
    const auto error = thrownError<korvane::CtcTokenizer::Error>(
        [&] { CustomVocabularyContext::loadWithCtcTokens(file.string(), korvane::CtcModelVariant::ctc06b); });
    EXPECT_EQ(error.description(), "tokenizer.json not found at " + (models / "parakeet-ctc-0.6b-coreml").string());
}
