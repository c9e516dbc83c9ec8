#include <gtest/gtest.h>

#include "Supertonic3Fixture.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3TextChunker.h"
#include "korvane/tts/supertonic3/Supertonic3UnicodeProcessor.h"
#include "platform/text/Unicode.h"
#include "support/HostileTexts.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::Supertonic3Error;
using korvane::Supertonic3UnicodeProcessor;
namespace chunker = korvane::Supertonic3TextChunker;
using Strings = std::vector<std::string>;

namespace {

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

TEST(Supertonic3TextChunkerTest, CutsAtParagraphsSentencesCommasAndBlanks) {
    struct Case {
        std::string text;
        std::int64_t limit;
        Strings chunks;
    };
    const std::vector<Case> cases = {
        {" \n\t \n ", 110, {}},
        {"  One short sentence.  \n", 110, {"One short sentence."}},
        {"First para.\n \t\nSecond one.\n\n\n", 110, {"First para.", "Second one."}},
        // The full stop after "Dr." ends no sentence; 18 + 12 + 1 > 20.
        {"Dr. Smith is here. Go home now.", 20, {"Dr. Smith is here.", "Go home now."}},
        {"Tom is here. Ann is too. Bob no.", 25, {"Tom is here. Ann is too.", "Bob no."}},
        // The comma at the cut is lost; inside a chunk each comma is followed by one blank.
        {"aaaa bbbb,cccc dddd, eeee ffff gggg.", 20, {"aaaa bbbb, cccc dddd", "eeee ffff gggg."}},
        {"one two three four five six", 10, {"one two", "three four", "five six"}},
        {std::string(200, 'x'), 110, {std::string(200, 'x')}},
        {"short " + std::string(30, 'y') + " end", 10, {"short", std::string(30, 'y'), "end"}},
    };
    for (const auto& c : cases) EXPECT_EQ(chunker::chunk(c.text, c.limit), c.chunks) << c.text;
}

TEST(Supertonic3TextChunkerTest, LeavesTextWithoutAsciiBreaksWhole) {
    for (const std::string& sentence : {std::string("これは日本語の文章です。"), std::string("한국어문장입니다。")}) {
        const std::string text = repeated(sentence, 20);
        EXPECT_EQ(chunker::chunk(text, 90), Strings{text});
    }
}

TEST(Supertonic3TextChunkerTest, SentencesKeepTheirTrailingWhitespace) {
    EXPECT_EQ(chunker::splitSentences("Dr. Smith is here. Go home now."), (Strings{"Dr. Smith is here. ", "Go home now."}));
    EXPECT_EQ(chunker::splitSentences("See e.g. this. And Ph.D. that"), (Strings{"See e.g. this. ", "And Ph.D. that"}));
    EXPECT_EQ(chunker::splitSentences("Mr. X"), Strings{"Mr. X"});
    // A mebibyte of abbreviations, each a candidate end, is one sentence.
    const std::string titles = testsupport::repeated("Dr. ");
    EXPECT_EQ(chunker::splitSentences(titles + "End. Next."), (Strings{titles + "End. ", "Next."}));
}

TEST(Supertonic3UnicodeProcessorTest, NormalisesAndTags) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hello world", "Hello world."},
        {"Hello world!", "Hello world!"},
        {"", ""},
        {"   \n ", ""},
        // Decomposition runs first: the non-breaking hyphen arrives as U+2010 and stays.
        {"a\u2011b", "a\u2010b."},
        {"a\u00B4b", "a \u0301b."},
        {"Wait\u2026", "Wait..."},
        {"a\u00A0b\u3000c", "a b c."},
        {"\uD55C", "\u1112\u1161\u11AB."},
        {"Hi \U0001F600 there \u2600 \U0001F1EF\U0001F1F5", "Hi there."},
        {"a\u2013b \u2014 c_d [e] |f/g #h \u2192 i \u2190 j", "a-b - c d e f g h i j."},
        {"\u201CHi,\u201D she said \u2018ok\u2019", "\"Hi,\" she said'ok'"},
        {"x`y", "x'y."},
        {"I \u2665 you \u00A9 \\ \u2606 \u2661", "I you."},
        {"Mail me@x e.g., now i.e., later", "Mail me at x for example, now that is, later."},
        {"Hi , there . Yes ! No ? A ; B : C 'd", "Hi, there. Yes! No? A; B: C'd."},
        {"He said \"\"\"hi\"\" ''ok''", "He said \"hi\"'ok'"},
        {"\u300C\u3053\u3093\u306B\u3061\u306F\u300D", "\u300C\u3053\u3093\u306B\u3061\u306F\u300D"},
        {"(yes) [no] {maybe}", "(yes) no {maybe}"},
        {"x\u00BB", "x\u00BB"},
    };
    for (const auto& [text, body] : cases) EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess(text, "en"), "<en>" + body + "</en>") << text;
    EXPECT_EQ(Supertonic3UnicodeProcessor::preprocess("x", "ko"), "<ko>x.</ko>");
}

TEST(Supertonic3UnicodeProcessorTest, EncodesScalarsThroughTheIndexerInto128Positions) {
    const Supertonic3UnicodeProcessor identity(supertonic3tests::identityIndexer());
    const auto scalarIds = [](const std::string& tagged) {
        std::vector<std::int64_t> ids;
        for (char32_t c : platform::text::scalars(tagged)) ids.push_back(c);
        return ids;
    };

    // 11 characters: 4 + 12 + 5 = 21 scalars.
    const auto two = identity.encode({"Hello world"}, {"en"});
    auto expected = scalarIds("<en>Hello world.</en>");
    ASSERT_EQ(expected.size(), 21u);
    expected.resize(128, 0);
    EXPECT_EQ(two.ids, std::vector<std::vector<std::int64_t>>{expected});
    std::vector<float> mask(128, 0.0f);
    std::fill_n(mask.begin(), 21, 1.0f);
    EXPECT_EQ(two.mask, std::vector<std::vector<float>>{mask});

    const auto empty = identity.encode({""}, {"en"});
    EXPECT_EQ(std::count(empty.mask[0].begin(), empty.mask[0].end(), 1.0f), 9);
    EXPECT_EQ(empty.ids[0][8], '>');
    EXPECT_EQ(empty.ids[0][9], 0);

    // Past 119 scalars the tail and the closing tag go unread.
    const std::string longText(130, 'a');
    const auto full = identity.encode({longText}, {"en"});
    EXPECT_EQ(full.mask[0], std::vector<float>(128, 1.0f));
    EXPECT_EQ(full.ids[0][127], 'a');

    std::vector<std::int64_t> small(100, 7);
    small['<'] = -5;
    const auto mapped = Supertonic3UnicodeProcessor(small).encode({"e"}, {"en"});
    EXPECT_EQ(mapped.ids[0][0], -5);
    EXPECT_EQ(mapped.ids[0][1], 'e' < 100 ? 7 : -1);
    EXPECT_EQ(mapped.ids[0][4], -1);  // "e" is 101, past the table

    for (const std::string tag : {"EN", "zh"}) {
        const auto error = testsupport::thrownError<Supertonic3Error>([&] { identity.encode({"a", "b"}, {"en", tag}); });
        EXPECT_EQ(error.kind(), Supertonic3Error::Kind::unsupportedLanguage);
        EXPECT_EQ(error.detail(), tag);
    }
    EXPECT_THROW(Supertonic3UnicodeProcessor::mask({2, -1}, 4), std::invalid_argument);
    EXPECT_EQ(Supertonic3UnicodeProcessor::mask({2, 9}, 4), (std::vector<std::vector<float>>{{1, 1, 0, 0}, {1, 1, 1, 1}}));
}

TEST(Supertonic3UnicodeProcessorTest, IndexerIsAListOfIntegers) {
    EXPECT_EQ(Supertonic3UnicodeProcessor::decodeIndexer(" [3, -1, 2.0, 9223372036854775807] "),
              (std::vector<std::int64_t>{3, -1, 2, 9223372036854775807}));
    EXPECT_TRUE(Supertonic3UnicodeProcessor::decodeIndexer("[]").empty());
    for (const std::string json : {"{}", "[1, \"a\"]", "[[1]]", "3", "[1.5]", "[18446744073709551615]", "", "[1] x", "[null]"})
        EXPECT_THROW(Supertonic3UnicodeProcessor::decodeIndexer(json), platform::Error) << json;

    testsupport::TemporaryDirectory folder;
    const auto error = testsupport::thrownError<Supertonic3Error>(
        [&] { Supertonic3UnicodeProcessor::loadIndexer(folder.write("unicode_indexer.json", "{\"a\": 1}")); });
    EXPECT_EQ(error.kind(), Supertonic3Error::Kind::unicodeIndexerLoadFailed);
    EXPECT_EQ(Supertonic3UnicodeProcessor::loadIndexer(folder.write("i.json", "[4, 5]")), (std::vector<std::int64_t>{4, 5}));
}

std::size_t taggedLength(const std::string& text, const std::string& lang) {
    return platform::text::scalars(Supertonic3UnicodeProcessor::preprocess(text, lang)).size();
}

TEST(Supertonic3UnicodeProcessorTest, SplitsTextThatWouldNotFitWithoutLosingAny) {
    // 90 Hangul syllables decompose to 180 jamo: more than 128 positions.
    const std::string korean = repeated("\uAC00\uB098\uB2E4", 30);
    const auto pieces = Supertonic3UnicodeProcessor::fittingPieces(korean, "ko");
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_LE(taggedLength(piece, "ko"), 128u);
        joined += piece;
    }
    EXPECT_EQ(joined, korean);

    // Cut at blanks and punctuation: whole words, nothing lost.
    const std::string words = repeated("alpha, beta gamma ", 8) + "end";
    const auto wordPieces = Supertonic3UnicodeProcessor::fittingPieces(words, "en");
    ASSERT_GT(wordPieces.size(), 1u);
    std::string rejoined;
    for (const auto& piece : wordPieces) {
        EXPECT_LE(taggedLength(piece, "en"), 128u);
        EXPECT_TRUE(piece.ends_with(",") || piece.ends_with("gamma") || piece.ends_with("end")) << piece;
        rejoined += (rejoined.empty() ? "" : " ") + piece;
    }
    EXPECT_EQ(rejoined + " ", words.substr(0, words.size() - 3) + "end ");

    EXPECT_EQ(Supertonic3UnicodeProcessor::fittingPieces("Fits as it is.", "en"), Strings{"Fits as it is."});
    EXPECT_EQ(Supertonic3UnicodeProcessor::fittingPieces(korean, "zh"), Strings{korean});
}

// Runs without word breaks once cost time quadratic in their length: each piece measured the
// whole rest of the run. As the manager does: chunks, then the pieces of each that fit.
TEST(Supertonic3UnicodeProcessorTest, LongHostileTextsAreCutInTimeInProportionToTheirLength) {
    // Nothing is lost: a character of many combining marks is cut between them.
    const auto withoutBlanks = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        std::size_t pieces = 0;
        for (const auto& chunk : chunker::chunk(text, 110)) {
            std::string joined;
            for (const auto& piece : Supertonic3UnicodeProcessor::fittingPieces(chunk, "en")) {
                EXPECT_LE(taggedLength(piece, "en"), 128u) << shape;
                joined += piece;
                ++pieces;
            }
            ASSERT_EQ(withoutBlanks(joined), withoutBlanks(chunk)) << shape;
        }
        EXPECT_GT(pieces, 0u) << shape;
    }
}

}  // namespace
