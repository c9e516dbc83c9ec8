#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane/tts/pockettts/tokenizer/SentencePieceTokenizer.h"
#include "support/pockettts/SentencePieceModels.h"

namespace {

using testsupport::pockettts::ModelPiece;
using testsupport::pockettts::tokenizerOf;
using Ids = std::vector<int>;

const std::string marker = "\u2581";

TEST(SentencePieceTokenizer, HoldsThePiecesAndTheirLongestLength) {
    const auto tokenizer = tokenizerOf({{"<unk>", 0, 2}, {marker + "ab", -1}, {"e\u0301", -2}});
    ASSERT_EQ(tokenizer.pieces().size(), 3u);
    EXPECT_EQ(tokenizer.pieces()[1].piece, marker + "ab");
    EXPECT_EQ(tokenizer.maxPieceLength(), 5u);  // "<unk>"; a scalar counts once whatever its bytes
    EXPECT_EQ(tokenizer.pieceId("\u00e9"), 2);
    EXPECT_EQ(tokenizer.pieceId("ab"), std::nullopt);
    EXPECT_EQ(tokenizerOf({}).maxPieceLength(), 0u);
}

TEST(SentencePieceTokenizer, SpacesBecomeMarkersAndNothingElseChanges) {
    // ids: ▁ 0, a 1, b 2, tab 3, no-break space 4
    const auto tokenizer = tokenizerOf({{marker, -1}, {"a", -1}, {"b", -1}, {"\t", -1}, {"\u00a0", -1}});
    EXPECT_EQ(tokenizer.encode(""), Ids{});
    EXPECT_EQ(tokenizer.encode("a b"), (Ids{0, 1, 0, 2}));
    EXPECT_EQ(tokenizer.encode("a  b"), (Ids{0, 1, 0, 0, 2}));
    EXPECT_EQ(tokenizer.encode(" "), (Ids{0, 0}));
    EXPECT_EQ(tokenizer.encode("a\tb\u00a0"), (Ids{0, 1, 3, 2, 4}));
}

TEST(SentencePieceTokenizer, HighestTotalWinsAndTiesGoToTheLongestLastPiece) {
    // ids: ▁ 0, a 1, b 2, ab 3, ▁a 4
    const auto better = tokenizerOf({{marker, -1}, {"a", -1}, {"b", -1}, {"ab", -1}, {marker + "a", -5}});
    EXPECT_EQ(better.encode("ab"), (Ids{0, 3}));
    // Every segmentation of "▁ab" scores -3: the last piece "ab" is the longest.
    const auto tied = tokenizerOf({{marker, -1}, {"a", -1}, {"b", -1}, {"ab", -2}, {marker + "a", -2}});
    EXPECT_EQ(tied.encode("ab"), (Ids{0, 3}));
    EXPECT_EQ(tied.encode("a"), (Ids{4}));
    EXPECT_EQ(tied.encode("ba"), (Ids{0, 2, 1}));
}

TEST(SentencePieceTokenizer, UncoveredTextFallsBackScalarByScalar) {
    // ids: ▁ 0, h 1, i 2, ▁hi 3
    const auto tokenizer = tokenizerOf({{marker, -1}, {"h", -1}, {"i", -1}, {marker + "hi", -0.5f}});
    EXPECT_EQ(tokenizer.encode("hi"), (Ids{3}));
    EXPECT_EQ(tokenizer.encode("hi\U0001F600"), (Ids{0, 1, 2}));
    EXPECT_EQ(tokenizer.encode("\U0001F600"), (Ids{0}));
    // No piece of any length: an empty list, not a marker or an unknown id.
    EXPECT_EQ(tokenizerOf({{"", 0}, {"", 1}}).encode("abc"), Ids{});
}

TEST(SentencePieceTokenizer, ControlPiecesAndDuplicatesAreOrdinaryEntries) {
    // ids: <unk> 0, ▁ 1, < 2, s 3, > 4, <s> 5 (control), x 6, x 7
    const auto tokenizer =
        tokenizerOf({{"<unk>", 0, 2}, {marker, -1}, {"<", -1}, {"s", -1}, {">", -1}, {"<s>", 0, 3}, {"x", -1}, {"x", -1}});
    EXPECT_EQ(tokenizer.encode("<s>"), (Ids{1, 5}));
    EXPECT_EQ(tokenizer.encode("x"), (Ids{1, 7}));
    EXPECT_EQ(tokenizer.pieceId("x"), 7);
    EXPECT_EQ(tokenizer.encode("?"), (Ids{1}));  // no unknown-word id either
}

TEST(SentencePieceTokenizer, UnusableScoresNeverWin) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // ids: ▁ 0, a 1, ▁a 2
    EXPECT_EQ(tokenizerOf({{marker, -1}, {"a", -1}, {marker + "a", nan}}).encode("a"), (Ids{0, 1}));
    // A marker scoring -inf leaves no segmentation; the fallback still emits it.
    EXPECT_EQ(tokenizerOf({{marker, -infinity}, {"a", -1}}).encode("a"), (Ids{0, 1}));
    EXPECT_EQ(tokenizerOf({{marker, 1}, {"a", infinity}, {"aa", -infinity}}).encode("aa"), (Ids{0, 1, 1}));
}

TEST(SentencePieceTokenizer, CanonicallyEquivalentTextsFindOnePiece) {
    const std::string precomposed = "\u00e9", decomposed = "e\u0301";
    // ids: ▁ 0, r 1, é 2 (precomposed), e 3
    const auto composedPieces = tokenizerOf({{marker, -1}, {"r", -1}, {precomposed, -1}, {"e", -1}});
    EXPECT_EQ(composedPieces.encode("r" + precomposed), (Ids{0, 1, 2}));
    // The decomposed text is two scalars, longer than any piece: it is never looked up whole.
    EXPECT_EQ(composedPieces.encode("r" + decomposed), (Ids{0, 1, 3}));

    // ids: ▁ 0, r 1, e + U+0301 2, ▁ + r + e + U+0301 3
    const auto decomposedPieces = tokenizerOf({{marker, -1}, {"r", -1}, {decomposed, -1}, {marker + "r" + decomposed, -1}});
    EXPECT_EQ(decomposedPieces.encode("r" + decomposed), (Ids{3}));
    EXPECT_EQ(decomposedPieces.encode("r" + precomposed), (Ids{3}));
    EXPECT_EQ(decomposedPieces.encode(precomposed), (Ids{0, 2}));
    // Equivalent pieces are duplicates: the later id wins for both forms.
    const auto both = tokenizerOf({{marker, -1}, {precomposed, -1}, {decomposed, -1}});
    EXPECT_EQ(both.encode(precomposed), (Ids{0, 2}));
    EXPECT_EQ(both.encode(decomposed), (Ids{0, 2}));
    // A singleton that normalisation replaces (the ångström sign) finds the letter.
    EXPECT_EQ(tokenizerOf({{marker, -1}, {"\u00c5", -1}}).encode("\u212b"), (Ids{0, 1}));
}

// The fast paths against the plain definition, on texts mixing composed and decomposed letters,
// conjoining jamo, a singleton and uncovered characters.
TEST(SentencePieceTokenizer, AgreesWithCandidateByCandidateLookup) {
    const std::vector<std::string> alphabet{"a",      "b",      "e",      " ", "\u0301", "\u00e9", "\u0323", "\u1100", "\u1161",
                                            "\uac00", "\u212b", "\u00c5", "A", "\u030a", "\u11a8", "z",      "\u0344"};
    std::vector<ModelPiece> pieces{{"<unk>", 0, 2}, {marker, -2}};
    for (std::size_t i = 0; i + 1 < alphabet.size(); ++i) pieces.push_back({alphabet[i], -3.0f - static_cast<float>(i % 3)});
    for (const char* piece :
         {"ab", "e\u0301", "\u1100\u1161", "\u2581\u00e9", "\u2581a\u0301b", "\u1ea1\u0301", "a\u0323", "\u0301\u0301", "A\u030a",
          "\u2581ba", "ea\u0323\u0301", "\u0308\u0301", "zz", "\uac01", "\u2581\u1100\u1161\u11a8", "\u0301\u0323\u0301"})
        pieces.push_back({piece, -2.5f});
    pieces.push_back({"\u00e9", -1.0f});  // a later duplicate of an equivalent piece
    const auto tokenizer = tokenizerOf(pieces);

    std::uint64_t state = 42;
    const auto next = [&state] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        for (std::uint64_t i = 0, length = next() % 14; i < length; ++i) text += alphabet[next() % alphabet.size()];
        if (round % 5 == 0) text += "\u00e9";
        if (round % 7 == 0) text += "\u2603";  // no piece: forces the fallback
        ASSERT_EQ(tokenizer.encode(text), testsupport::pockettts::referenceEncode(tokenizer, text)) << text;
    }
}

}  // namespace
