#include <gtest/gtest.h>

#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+Text.h"
#include "platform/text/Unicode.h"
#include "support/HostileTexts.h"
#include "support/pockettts/SentencePieceModels.h"

namespace {

namespace Synth = korvane::PocketTtsSynthesizer;
using korvane::PocketTtsLanguage;
using Chunk = Synth::TextChunk;
using Strings = std::vector<std::string>;

constexpr auto english = PocketTtsLanguage::english;
constexpr auto french = PocketTtsLanguage::french24L;

// Every printable ASCII character is one token, plus one for the leading marker.
const korvane::SentencePieceTokenizer& characters() {
    static const auto tokenizer = testsupport::pockettts::characterTokenizer();
    return tokenizer;
}

TEST(PocketTtsTextChunking, TextWithinTheBudgetIsOneTrimmedFlattenedChunk) {
    EXPECT_EQ(Synth::chunkTextWithMetadata("  \n\u201cHi\u201d.  It\u2019s  me!\nYes. \t", characters(), 50, english),
              (std::vector<Chunk>{{"\"Hi\".  It's  me!\nYes.", false}}));
    EXPECT_EQ(Synth::chunkTextWithMetadata(" \n\t ", characters(), 50, english), (std::vector<Chunk>{{"", false}}));
    EXPECT_EQ(Synth::chunkTextWithMetadata("", characters(), -1, english), (std::vector<Chunk>{{"", false}}));
    // French flattens its own quotes and spaces first; other languages keep them.
    EXPECT_EQ(Synth::chunkTextWithMetadata("\u00ab\u00a0Oui\u202f\u00bb", characters(), 50, french),
              (std::vector<Chunk>{{"\" Oui \"", false}}));
    EXPECT_EQ(Synth::chunkTextWithMetadata("\u00ab\u00a0Oui\u00bb", characters(), 50, english),
              (std::vector<Chunk>{{"\u00ab\u00a0Oui\u00bb", false}}));
}

TEST(PocketTtsTextChunking, SentencesSplitExceptAfterAbbreviationsInitialsAndDecimalPoints) {
    const struct {
        const char* text;
        PocketTtsLanguage language;
        Strings sentences;
    } cases[] = {
        {"Dr. Smith is here. He left.", english, {"Dr. Smith is here.", "He left."}},
        {"Dr. Smith is here.", french, {"Dr. Smith is here."}},
        {"MME. Dupont arrive. Oui!", french, {"MME. Dupont arrive.", "Oui!"}},
        {"Mme. Dupont arrive.", english, {"Mme.", "Dupont arrive."}},
        {"No. 5 wins.", french, {"No. 5 wins."}},
        {"No. 5 wins.", english, {"No.", "5 wins."}},
        {"J. Smith and M. Martin came. Ok?", english, {"J. Smith and M. Martin came.", "Ok?"}},
        {"M. Martin vient.", french, {"M. Martin vient."}},
        {"It costs 3.50 now. Yes", english, {"It costs 3.50 now.", "Yes"}},
        {"Wait... what?! No.", english, {"Wait.", ".", ".", "what?", "!", "No."}},
        // Words part at spaces only: the line break hides the abbreviation.
        {"Hi\nDr. Who", english, {"Hi\nDr.", "Who"}},
        {"  \t A. \t", english, {"A."}},
        {"", english, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Synth::splitSentences(c.text, c.language), c.sentences) << c.text;
}

TEST(PocketTtsTextChunking, ClausesEndAtPunctuationButNotInDigitGroups) {
    EXPECT_EQ(Synth::splitAtClauseBoundaries("one, two; three: four"), (Strings{"one,", "two;", "three:", "four"}));
    EXPECT_EQ(Synth::splitAtClauseBoundaries("1,000 people,2,5 x ,1 a,b"), (Strings{"1,000 people,", "2,5 x ,", "1 a,", "b"}));
    EXPECT_EQ(Synth::splitAtClauseBoundaries(",, "), (Strings{",", ","}));
}

TEST(PocketTtsTextChunking, WordGroupsFillTheBudgetAndKeepNoLoneLastWord) {
    EXPECT_EQ(Synth::splitAtWordBoundaries("aaa bbb  ccc ddd eee", characters(), 12), (Strings{"aaa bbb ccc", "ddd eee"}));
    EXPECT_EQ(Synth::splitAtWordBoundaries("aaa bbb ccc d", characters(), 12), (Strings{"aaa bbb", "ccc d"}));
    // The moved word is not measured again; a lone word after a lone word stays alone.
    EXPECT_EQ(Synth::splitAtWordBoundaries("aaaa bbbb cccccccccc", characters(), 12), (Strings{"aaaa", "bbbb cccccccccc"}));
    EXPECT_EQ(Synth::splitAtWordBoundaries("aaaaaaaaaa bbbbbbbbbb c", characters(), 12), (Strings{"aaaaaaaaaa", "bbbbbbbbbb", "c"}));
    EXPECT_EQ(Synth::splitAtWordBoundaries("a verylongwordhere b", characters(), 5), (Strings{"a", "verylongwordhere", "b"}));
    EXPECT_EQ(Synth::splitAtWordBoundaries("  single  ", characters(), 1), (Strings{"  single  "}));
}

TEST(PocketTtsTextChunking, OversizedSentencesCutAtClausesThenWords) {
    EXPECT_EQ(Synth::splitOversizedSentence("alpha beta, gamma delta epsilon zeta eta theta, iota.", characters(), 20),
              (Strings{"alpha beta,", "gamma delta epsilon", "zeta eta theta,", "iota."}));
    EXPECT_EQ(Synth::splitOversizedSentence("ab, cd, ef, gh", characters(), 8), (Strings{"ab, cd,", "ef, gh"}));
    EXPECT_EQ(Synth::splitOversizedSentence(" \t ", characters(), 1), (Strings{" \t "}));
}

TEST(PocketTtsTextChunking, WordsLongerThanTheBudgetAreCutBetweenCharacters) {
    // The longest runs that fit: the budget of 6 holds the marker and five letters.
    EXPECT_EQ(Synth::splitOversizedSentence("ab abcdefghijkl cd", characters(), 6), (Strings{"ab", "abcde", "fghij", "kl", "cd"}));
    EXPECT_EQ(Synth::chunkTextWithMetadata("abcdefghijkl", characters(), 6, english),
              (std::vector<Chunk>{{"abcde", false}, {"fghij", true}, {"kl", true}}));
    // A budget below one character still moves on, a character at a time.
    EXPECT_EQ(Synth::splitOversizedSentence("abc", characters(), 1), (Strings{"a", "b", "c"}));
}

// Each shape once cost time quadratic in its length (a sentence of initials measured its whole
// length at every full stop) or a chunk as long as the text (no word gap to cut at, or Han that
// the vocabulary lacks and so counts no tokens); now every chunk fits the budget, holds no more
// characters than the budget's tokens can span, and normalises in time in proportion to it.
TEST(PocketTtsTextChunking, LongHostileTextsGiveChunksWithinTheBudget) {
    const std::size_t longest = 50 * characters().maxPieceLength();
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        const auto chunks = Synth::chunkTextWithMetadata(text, characters(), 50, english);
        for (const auto& chunk : chunks) {
            EXPECT_LE(characters().encode(chunk.text).size(), 50u) << shape;
            ASSERT_LT(platform::text::scalars(chunk.text).size(), longest) << shape;
            Synth::normalizeText(chunk.text, chunk.isMidSentence, english);
        }
    }
    // Uncovered text is cut like covered text of its length, and nothing of it is lost.
    const auto uncovered = Synth::chunkTextWithMetadata(testsupport::repeated("\u00e9", 2 * 120), characters(), 50, english);
    EXPECT_EQ(uncovered, (std::vector<Chunk>{{testsupport::repeated("\u00e9", 2 * 49), false},
                                             {testsupport::repeated("\u00e9", 2 * 49), true},
                                             {testsupport::repeated("\u00e9", 2 * 22), true}}));
}

TEST(PocketTtsTextChunking, PiecesMergeGreedilyWithinTheirKind) {
    EXPECT_EQ(Synth::chunkTextWithMetadata("One two. Three four. Five six seven eight nine ten eleven.", characters(), 25, english),
              (std::vector<Chunk>{{"One two. Three four.", false}, {"Five six seven eight", false}, {"nine ten eleven.", true}}));
    // Sentences after one that had to be cut go on as before.
    EXPECT_EQ(Synth::chunkTextWithMetadata("Go. Alpha beta gamma delta epsilon zeta eta. So be it. Fine.", characters(), 20, english),
              (std::vector<Chunk>{{"Go.", false},
                                  {"Alpha beta gamma", false},
                                  {"delta epsilon", true},
                                  {"zeta eta.", true},
                                  {"So be it. Fine.", false}}));
    // Stray full stops rejoin their neighbours when the budget allows.
    EXPECT_EQ(Synth::chunkTextWithMetadata("Wait... what? Fine, then we go on and on.", characters(), 30, english),
              (std::vector<Chunk>{{"Wait. . . what?", false}, {"Fine, then we go on and on.", false}}));
}

TEST(PocketTtsTextNormalisation, SentenceStartsGetCapitalFullStopAndLeadIn) {
    const struct {
        const char* text;
        bool mid;
        PocketTtsLanguage language;
        Synth::NormalizedText expected;
    } cases[] = {
        {"hi", false, english, {"        Hi.", 3}},
        {"the quick brown fox jumps", false, english, {"The quick brown fox jumps.", 1}},
        {" \n one,\u00a0 two\n\tthree,;: ", false, english, {"        One, two three.", 3}},
        {"and then, she said: ", true, english, {"and then, she said:", 1}},
        {"and\u2009then \u201cwe\u201d", true, english, {"and then \"we\"", 1}},
        {"He said \u201chello there my friend\u201d", false, english, {"He said \"hello there my friend\".", 1}},
        {"\u00dftra\u00dfe is a long word here", false, english, {"SStra\u00dfe is a long word here.", 1}},
        {"e\u0301te\u0301 chaud", false, french, {"        E\u0301te\u0301 chaud.", 3}},
        {"\u00bfqu\u00e9 tal? dijo", false, english, {"        \u00bfqu\u00e9 tal? dijo.", 3}},
        {"5 apples are on the table!", false, english, {"5 apples are on the table!", 1}},
        {"\u00ab\u00a0oui\u00a0\u00bb", false, french, {"        \" oui \".", 3}},
        {"\u00ab\u00a0oui\u00a0\u00bb", false, english, {"        \u00ab oui \u00bb.", 3}},
        {",;", false, english, {"        ", 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(Synth::normalizeText(c.text, c.mid, c.language), c.expected) << c.text;
}

TEST(PocketTtsTextNormalisation, CutSentencesNormaliseAsStartAndContinuations) {
    const auto chunks =
        Synth::chunkTextWithMetadata("so we walked along the river, and then we sat down by the old mill", characters(), 30, english);
    ASSERT_EQ(chunks,
              (std::vector<Chunk>{{"so we walked along the river,", false}, {"and then we sat down by the", true}, {"old mill", true}}));
    EXPECT_EQ(Synth::normalizeText(chunks[0].text, chunks[0].isMidSentence, english).text, "So we walked along the river.");
    EXPECT_EQ(Synth::normalizeText(chunks[2].text, chunks[2].isMidSentence, english), (Synth::NormalizedText{"old mill", 1}));
}

}  // namespace
