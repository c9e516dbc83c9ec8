#include <gtest/gtest.h>

#include "korvane/tts/magpie/pipeline/preprocess/MagpieChunker.h"
#include "support/HostileTexts.h"

namespace {

using korvane::MagpieChunker;
using korvane::MagpieLanguage;
using korvane::MagpieTextChunk;

// `n` characters of lower-case words ("xxxx xxxx ..."), starting and ending with a letter.
std::string words(std::size_t n, char letter = 'x') {
    std::string text(n, letter);
    for (std::size_t i = 4; i + 1 < n; i += 5) text[i] = ' ';
    return text;
}

// An English sentence of exactly `n` characters: a capital, words and a full stop.
std::string sentence(std::size_t n) {
    std::string text = words(n - 1);
    text[0] = 'X';
    return text + ".";
}

std::string repeated(const std::string& word, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? " " : "") + word;
    return text;
}

std::vector<std::string> texts(const std::vector<MagpieTextChunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& chunk : chunks) out.push_back(chunk.text);
    return out;
}

TEST(MagpieChunker, NothingToSay) {
    EXPECT_TRUE(MagpieChunker::chunk("", MagpieLanguage::english).empty());
    EXPECT_TRUE(MagpieChunker::chunk(" \n\t\u3000\u2028 ", MagpieLanguage::mandarin).empty());
}

TEST(MagpieChunker, ShortSentencesMerge) {
    EXPECT_EQ(MagpieChunker::chunk("  Hi. Yes.\n", MagpieLanguage::english), (std::vector<MagpieTextChunk>{{"Hi. Yes.", 19, 250}}));

    struct Row {
        std::size_t first;
        std::size_t second;
        std::size_t chunks;
    };
    const Row rows[] = {
        {80, 80, 2},  // 184 + 184: over the maximum
        {40, 40, 2},  // 92 + 92: both long, over three quarters
        {30, 30, 1},  // 69 + 69 = 138
        {60, 10, 1},  // 138 + 23: the second is short
        {10, 60, 1},  // the first is short
        {84, 10, 1},  // 194 + 23 = 217
        {90, 10, 2},  // 207 + 23 = 230: short, but too long together
    };
    for (const auto& row : rows) {
        const auto chunks = MagpieChunker::chunk(sentence(row.first) + " " + sentence(row.second), MagpieLanguage::english);
        EXPECT_EQ(chunks.size(), row.chunks) << row.first << " + " << row.second;
    }
    EXPECT_EQ(MagpieChunker::chunk(sentence(60) + " " + sentence(10), MagpieLanguage::english).front().estimatedCodes,
              164);  // 71 characters

    // Each sentence meets the merge made so far.
    const std::string three = sentence(10) + " " + sentence(10) + " " + sentence(10) + " " + sentence(80);
    EXPECT_EQ(texts(MagpieChunker::chunk(three, MagpieLanguage::english)),
              (std::vector<std::string>{sentence(10) + " " + sentence(10) + " " + sentence(10), sentence(80)}));
}

TEST(MagpieChunker, PauseFollowsTheLastCharacter) {
    const std::pair<std::string, int> rows[] = {
        {"Here it is:", 80}, {"Wait;", 80},         {"He paused\u2014", 100}, {"Really?", 250},      {"Go!", 250},
        {"Fine", 100},       {"\u597D\u3002", 250}, {"\u597D\uFF0C", 80},     {"\u597D\uFF01", 250}, {"\u597D\uFF1A", 80},
    };
    for (const auto& [text, pause] : rows) {
        const auto chunks = MagpieChunker::chunk(text, MagpieLanguage::english);
        ASSERT_EQ(chunks.size(), 1u) << text;
        EXPECT_EQ(chunks.front().pauseAfterMs, pause) << text;
    }
    EXPECT_EQ(MagpieChunker::pauseAfter(""), 100);
}

TEST(MagpieChunker, LongSentencesSplitAtClausesKeepingTheirMarks) {
    const std::string clause = words(30);
    const std::string text = clause + ", " + clause + "; " + clause + "\u2014 " + clause + ".";  // 127 characters: 293
    const std::vector<MagpieTextChunk> expected = {
        {clause + ",", 72, 80}, {clause + ";", 72, 80}, {clause + "\u2014", 72, 100}, {clause + ".", 72, 250}};
    EXPECT_EQ(MagpieChunker::chunk(text, MagpieLanguage::english), expected);

    // In Mandarin 32 characters (224) are already too long; full-width commas split them.
    const std::string ten = "\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D\u5341";
    const std::string nine = "\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D";
    EXPECT_EQ(MagpieChunker::chunk(ten + "\uFF0C" + ten + "\uFF0C" + nine + "\u3002", MagpieLanguage::mandarin),
              (std::vector<MagpieTextChunk>{{ten + "\uFF0C", 77, 80}, {ten + "\uFF0C", 77, 80}, {nine + "\u3002", 70, 250}}));
}

TEST(MagpieChunker, ClausesStillTooLongSplitAtTheConjunctionNearestTheMiddle) {
    // 150 characters (345) without punctuation: the conjunction goes, in any case.
    const std::string left = words(72);
    const std::string right = words(73, 'y');
    EXPECT_EQ(MagpieChunker::chunk(left + " AND " + right, MagpieLanguage::english),
              (std::vector<MagpieTextChunk>{{left, 166, 100}, {right, 168, 100}}));

    const std::string text = words(10) + " but " + words(60) + " and " + words(75, 'z');
    EXPECT_EQ(texts(MagpieChunker::chunk(text, MagpieLanguage::english)),
              (std::vector<std::string>{words(10) + " but " + words(60), words(75, 'z')}));

    // A match that overlaps the one before it is none, though nearer the middle; a match must
    // cover whole characters (a blank and a combining acute are one).
    EXPECT_EQ(texts(MagpieChunker::chunk(left + " and and " + words(76, 'y'), MagpieLanguage::english)),
              (std::vector<std::string>{left, "and " + words(76, 'y')}));
    EXPECT_EQ(texts(MagpieChunker::chunk(words(30) + " and \u0301" + words(30, 'y') + " so " + words(30), MagpieLanguage::english)),
              (std::vector<std::string>{words(30) + " and \u0301" + words(30, 'y'), words(30)}));

    // Only the clause that is too long is cut.
    const std::string clauses = words(20) + ", " + left + " or " + right + ".";
    EXPECT_EQ(texts(MagpieChunker::chunk(clauses, MagpieLanguage::english)),
              (std::vector<std::string>{words(20) + ",", left, right + "."}));
}

TEST(MagpieChunker, WordRunsSplitAtWhiteSpace) {
    struct Row {
        std::string word;
        int count;
        std::vector<int> wordsPerChunk;
        std::vector<int> estimates;
    };
    const Row rows[] = {
        // Costs of 10 fill 22 words; the single last word (7) joins the chunk before it.
        {"abc", 45, {22, 23}, {201, 210}},
        // Costs of 23 fill 9 words; the last word (21) would make 226, so it stays alone.
        {"abcdefghi", 19, {9, 9, 1}, {205, 205, 21}},
    };
    for (const auto& row : rows) {
        std::vector<MagpieTextChunk> expected;
        for (std::size_t i = 0; i < row.wordsPerChunk.size(); ++i) {
            expected.push_back({repeated(row.word, row.wordsPerChunk[i]), row.estimates[i], 100});
        }
        EXPECT_EQ(MagpieChunker::chunk(repeated(row.word, row.count), MagpieLanguage::english), expected) << row.word;
    }
    // A word above the maximum on its own stays whole.
    const std::string longWord(100, 'a');
    EXPECT_EQ(MagpieChunker::chunk(longWord + "  \n bbbbb", MagpieLanguage::english),
              (std::vector<MagpieTextChunk>{{longWord, 230, 100}, {"bbbbb", 12, 100}}));
}

TEST(MagpieChunker, LanguagesEstimateAndSplitDifferently) {
    struct Row {
        MagpieLanguage language;
        double factor;
        std::string_view tag;
        int tenCharacters;
    };
    const Row rows[] = {
        {MagpieLanguage::english, 2.3, "en", 23},       {MagpieLanguage::spanish, 2.3, "es", 23},
        {MagpieLanguage::german, 2.3, "de", 23},        {MagpieLanguage::french, 2.3, "fr", 23},
        {MagpieLanguage::italian, 2.3, "it", 23},       {MagpieLanguage::vietnamese, 3.0, "vi", 30},
        {MagpieLanguage::mandarin, 7.0, "zh-Hans", 70}, {MagpieLanguage::hindi, 7.0, "hi", 70},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(MagpieChunker::codesPerCharacter(row.language), row.factor);
        EXPECT_EQ(MagpieChunker::sentenceLanguageTag(row.language), row.tag);
        const auto chunks = MagpieChunker::chunk("abcdefghij", row.language);
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks.front().estimatedCodes, row.tenCharacters);
        // Characters, not code points or bytes.
        EXPECT_EQ(MagpieChunker::estimatedCodes(repeated("e\u0301", 10), row.language),
                  MagpieChunker::estimatedCodes("eeeeeeeeeeeeeeeeeee", row.language));
    }
}

// A character of thousands of combining marks counts as one per 32 of its scalars, as long as
// other text of its length, so its chunks take the same paths.
TEST(MagpieChunker, LongHostileTextsTakeTimeInProportionToTheirLength) {
    for (const auto& [shape, text] : testsupport::hostileTexts())
        EXPECT_FALSE(MagpieChunker::chunk(text, MagpieLanguage::english).empty()) << shape;
    const auto marked = [](std::size_t marks) { return "e" + testsupport::repeated("\u0301", 2 * marks); };
    EXPECT_EQ(MagpieChunker::estimatedCodes(marked(31), MagpieLanguage::english),
              MagpieChunker::estimatedCodes("e", MagpieLanguage::english));
    EXPECT_EQ(MagpieChunker::estimatedCodes(marked(32), MagpieLanguage::english),
              MagpieChunker::estimatedCodes("ee", MagpieLanguage::english));
    EXPECT_EQ(MagpieChunker::estimatedCodes(marked(63), MagpieLanguage::english),
              MagpieChunker::estimatedCodes("ee", MagpieLanguage::english));
    EXPECT_EQ(MagpieChunker::estimatedCodes(marked(64), MagpieLanguage::english),
              MagpieChunker::estimatedCodes("eee", MagpieLanguage::english));
}

}  // namespace
