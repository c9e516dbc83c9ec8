#include <gtest/gtest.h>

#include <string>

#include "korvane/asr/parakeet/slidingwindow/ctc/ARPALanguageModel.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::ARPALanguageModel;
using Entry = korvane::ARPALanguageModel::Entry;

namespace {

constexpr const char* sample =
    "\\data\\\n"
    "ngram 1=3\n"
    "ngram 2=1\n"
    "\n"
    "\\1-grams:\n"
    "-1.5\thello\t-0.3\n"
    "-2\tworld\n"
    "-1\t</s>\tx\n"
    "\n"
    "\\2-grams:\n"
    "-0.5\thello\tworld\n"
    "-0.25\tworld\thello\t-0.1\n"
    "\n"
    "\\3-grams:\n"
    "-0.1\thello\tworld\thello\n"
    "\\end\\\n"
    "-9\tafter\n";

class ARPALanguageModelTest : public ::testing::Test {
protected:
    ARPALanguageModel load(const std::string& contents) { return ARPALanguageModel::load(folder.write("lm.arpa", contents)); }

    testsupport::TemporaryDirectory folder{"ravik-arpa"};
    testsupport::CapturingLog log;
};

}  // namespace

TEST_F(ARPALanguageModelTest, ReadsBothSectionsInNaturalLogarithms) {
    const auto model = load(sample);
    EXPECT_EQ(model.unigrams.size(), 3u) << "the line after \\end\\ is not read";
    EXPECT_FLOAT_EQ(model.unigrams.at("hello").logProb, -3.4538777f);
    EXPECT_FLOAT_EQ(model.unigrams.at("hello").backoff, -0.6907756f);
    EXPECT_EQ(model.unigrams.at("world"), (Entry{-2 * ARPALanguageModel::log10ToNat, 0}));
    EXPECT_EQ(model.unigrams.at("</s>").backoff, 0.0f) << "an unreadable back-off counts as 0";
    ASSERT_EQ(model.bigrams.size(), 2u) << "3-grams are ignored";
    EXPECT_FLOAT_EQ(model.bigrams.at("hello").at("world").logProb, -1.1512926f);
    EXPECT_FLOAT_EQ(model.bigrams.at("world").at("hello").backoff, -0.1f * ARPALanguageModel::log10ToNat);
    EXPECT_FLOAT_EQ(model.score("world", "hello"), -1.1512926f);
}

TEST_F(ARPALanguageModelTest, ScoresBackOffUnknownWordsAndNoPreviousWord) {
    ARPALanguageModel model;
    EXPECT_EQ(model.score("any"), ARPALanguageModel::unkLogProb) << "an empty model knows no word";
    model.unigrams["hello"] = {-1.0f, -0.69f};
    model.unigrams["world"] = {-4.6f, -0.2f};
    model.bigrams["world"]["hello"] = {-0.3f, 0};
    EXPECT_FLOAT_EQ(model.score("world", "hello"), -5.29f);
    EXPECT_FLOAT_EQ(model.score("unseen", "hello"), -0.69f - 23.026f);
    EXPECT_FLOAT_EQ(model.score("world"), -4.6f);
    EXPECT_FLOAT_EQ(model.score("world", "unseen"), -4.6f) << "an unlisted previous word has no back-off";
    EXPECT_FLOAT_EQ(model.score("hello", "world"), -0.3f);
}

TEST_F(ARPALanguageModelTest, LineEndsAndAMissingEndReadTheSame) {
    const auto expected = load(sample);
    std::string crlf;
    for (char c : std::string(sample)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"CR LF", crlf},
        {"no end line, no final line feed",
         "\\1-grams:\n-1.5\thello\t-0.3\n-2\tworld\n-1\t</s>\tx\n\\2-grams:\n"
         "-0.5\thello\tworld\n-0.25\tworld\thello\t-0.1"},
        {"blank padding",
         "  \\1-grams:  \n\t-1.5\thello\t-0.3 \n-2\tworld\n-1\t</s>\tx\r\n\\2-grams:\n-0.5\thello\tworld\n"
         "\t-0.25\tworld\thello\t-0.1\t\n\\end\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = load(c.contents);
        EXPECT_EQ(model.unigrams, expected.unigrams);
        EXPECT_EQ(model.bigrams, expected.bigrams);
    }
}

TEST_F(ARPALanguageModelTest, MalformedLinesAreLoggedAndSkipped) {
    const std::string overlong = "-1\t" + std::string(ARPALanguageModel::maximumLineBytes, 'a');
    const auto model = load(
        "\\1-grams:\n"
        "abc\tbroken\n"
        "-1\tgood\n"
        "-1\tbad\xff\n" +
        overlong +
        "\n"
        "-2\tlater\n"
        "\\2-grams:\n"
        "-1\tonly-one-word\n"
        "-1 good later\n"
        "-3\tgood\tlater\n");
    EXPECT_EQ(model.unigrams.size(), 2u);
    EXPECT_TRUE(model.unigrams.contains("good"));
    EXPECT_TRUE(model.unigrams.contains("later")) << "loading goes on after an invalid or overlong line";
    EXPECT_EQ(model.bigrams.size(), 1u) << "too few fields, or spaces for tabs, are ignored";
    EXPECT_FLOAT_EQ(model.bigrams.at("good").at("later").logProb, -3 * ARPALanguageModel::log10ToNat);

    const auto lines = log.stderrLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("[WARN] [Korvane.ARPALanguageModel] Skipping malformed ARPA line: abc\tbroken\n"), std::string::npos);
    EXPECT_NE(lines[1].find("Skipping malformed ARPA line: -1\tbad\xef\xbf\xbd\n"), std::string::npos);
    EXPECT_NE(lines[2].find("Skipping malformed ARPA line: -1\taaaa"), std::string::npos);
    EXPECT_LT(lines[2].size(), 400u) << "an overlong line is cut in the log";
    EXPECT_NE(lines[3].find("Skipping malformed ARPA line: -1 good later\n"), std::string::npos);
}

TEST_F(ARPALanguageModelTest, LaterEntriesReplaceEarlierOnesAcrossReadPieces) {
    // Lines that straddle the reader's pieces, and repeats of one word.
    std::string contents = "\\1-grams:\n";
    const std::string filler = "-1\tw" + std::string(1000, 'x') + "\n";
    while (contents.size() < 3 * ARPALanguageModel::chunkSize) contents += filler;
    contents += "-1\tword\n-2\tword\t-1\n";
    const auto model = load(contents);
    EXPECT_EQ(model.unigrams.size(), 2u);
    EXPECT_EQ(model.unigrams.at("word"), (Entry{-2 * ARPALanguageModel::log10ToNat, -1 * ARPALanguageModel::log10ToNat}));
}

TEST_F(ARPALanguageModelTest, AFileThatCannotBeOpenedIsRefused) {
    for (const auto& path : {folder / "missing.arpa", folder.path()}) {
        const auto error = testsupport::thrownError<korvane::ARPAError>([&] { ARPALanguageModel::load(path); });
        EXPECT_EQ(error.description(), "Cannot open ARPA file: " + path.string());
    }
}
