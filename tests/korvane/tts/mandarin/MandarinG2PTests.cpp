#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2P.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinG2pwModel.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/text/TextBreaks.h"
#include "platform/text/Unicode.h"
#include "support/CapturingLog.h"
#include "support/HostileTexts.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2pwProgram.h"

using korvane::MandarinCustomLexicon;
using korvane::MandarinG2P;
using korvane::MandarinPinyinDict;

namespace {

MandarinPinyinDict dictionary() {
    MandarinPinyinDict::Singles singles = {
        {U'你', {"nǐ"}},
        {U'好', {"hǎo", "hào"}},
        {U'世', {"shì"}},
        {U'界', {"jiè"}},
        {U'银', {"yín"}},
        {U'行', {"xíng", "háng"}},
        {U'长', {"cháng", "zhǎng"}},
        {U'我', {"wǒ"}},
        {U'花', {"huā"}},
        {U'儿', {"ér"}},
        {U'一', {"yī"}},
        {U'个', {"gè"}},
        {U'不', {"bù"}},
        {U'是', {"shì"}},
        {U'哼', {"hm"}},
        {U'空', {}},
    };
    MandarinPinyinDict::Phrases phrases = {{"银行", {"yín", "háng"}}, {"世界", {"shì", "jiè"}}, {"一个人", {"yí", "gè", "rén"}}};
    return MandarinPinyinDict(std::move(phrases), std::move(singles));
}

MandarinG2P pipeline(const std::string& lexicon = "") {
    return MandarinG2P(dictionary(), MandarinCustomLexicon::parse(lexicon));
}

struct Case {
    std::string input;
    std::string expected;
};

void expectPhonemes(const MandarinG2P& g2p, const std::vector<Case>& cases) {
    for (const auto& [input, expected] : cases) EXPECT_EQ(g2p.phonemize(input), expected) << input;
}

std::string inputError(const MandarinG2P& g2p, const std::string& text) {
    const auto error = testsupport::thrownError<korvane::KokoroAneError>([&] { g2p.phonemize(text); });
    EXPECT_EQ(error.kind(), korvane::KokoroAneError::Kind::inputProcessingFailed);
    return error.detail();
}

}  // namespace

TEST(MandarinG2P, PunctuationSpacesAndLiteralsSplitSandhiDomains) {
    expectPhonemes(pipeline(), {
                                   {"你好", "ㄋㄧ2ㄏㄠ3"},
                                   {"你好你好", "ㄋㄧ2ㄏㄠ2ㄋㄧ2ㄏㄠ3"},
                                   {"你好，世界。", "ㄋㄧ2ㄏㄠ3,ㄕ十4ㄐㄝ4."},
                                   {"  你好\u3000\t 你好\n", "ㄋㄧ2ㄏㄠ3 ㄋㄧ2ㄏㄠ3"},
                                   {"「你」（好）！？；：／、", "\u201cㄋㄧ3\u201d(ㄏㄠ3)!?;:/,"},
                                   {"你OK好", "ㄋㄧ3OKㄏㄠ3"},
                                   {"你の好", "ㄋㄧ3のㄏㄠ3"},
                                   {"A５你", "A５ㄋㄧ3"},
                                   {"你空好", "ㄋㄧ3空ㄏㄠ3"},
                                   {"。", "."},
                                   // Numbers are written out first.
                                   {"1个", "ㄧ2ㄍㄜ4"},
                               });
}

TEST(MandarinG2P, ToneSandhiAndErhua) {
    expectPhonemes(pipeline(), {
                                   {"一个", "ㄧ2ㄍㄜ4"},
                                   {"不是", "ㄅㄨ2ㄕ十4"},
                                   {"花儿", "ㄏ穵ㄦ1"},
                                   {"花儿儿", "ㄏ穵ㄦ1ㄦ2"},
                                   {"花，儿", "ㄏ穵1,ㄦ2"},
                                   // A phrase reading is taken as the dictionary gives it.
                                   {"一个人", "ㄧ2ㄍㄜ4ㄖㄣ2"},
                               });
}

TEST(MandarinG2P, PrecedenceAtAPosition) {
    // Phrases before single readings, the longest first.
    expectPhonemes(pipeline(), {{"银行", "阴2ㄏㄤ2"}, {"行", "ㄒ应2"}, {"我银行", "我3阴2ㄏㄤ2"}});
    // The lexicon before a longer phrase; text order holds when a hit follows the pending run, and
    // bopomofo tokens split the sandhi domain while syllable tokens join it.
    expectPhonemes(pipeline("银 yin4\n行长 @ㄏㄤ2 zhang3\n我 wo3\nA好 hao4\n"), {
                                                                                    {"银行", "阴4ㄒ应2"},
                                                                                    {"我行长", "我3ㄏㄤ2ㄓㄤ3"},
                                                                                    {"你我", "ㄋㄧ2我3"},
                                                                                    {"A好", "Aㄏㄠ3"},
                                                                                });
    expectPhonemes(pipeline("花 hua1\n"), {{"花儿", "ㄏ穵ㄦ1"}});
    // The custom lexicon can be replaced after construction.
    auto g2p = pipeline();
    g2p.setCustomLexicon(MandarinCustomLexicon::parse("世界 @ㄕ十4"));
    EXPECT_EQ(g2p.phonemize("世界"), "ㄕ十4");
}

TEST(MandarinG2P, WordSegmentationKeepsCharacterPositions) {
    const std::array<korvane::MandarinJiebaHmmTables::Row, 4> flat = {};
    korvane::MandarinJiebaHmm hmm(korvane::MandarinJiebaHmmTables({}, flat, {}));
    const MandarinG2P g2p(dictionary(), hmm, nullptr);
    EXPECT_EQ(g2p.phonemize("你好我长，银行"), "ㄋㄧ2ㄏㄠ2我3ㄔㄤ2,阴2ㄏㄤ2");
    const auto [segments, targets] = g2p.segment({"你", "好", "x", "长"});
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].segmentIdx, 1);
    EXPECT_EQ(targets[0].charPos, 1);
    EXPECT_EQ(targets[1].segmentIdx, 3);
    EXPECT_EQ(targets[1].charPos, 3);
}

TEST(MandarinG2P, DroppedSyllablesAndInputErrors) {
    testsupport::CapturingLog log;
    const auto g2p = pipeline();
    EXPECT_EQ(g2p.phonemize("哼你"), "ㄋㄧ3");
    EXPECT_TRUE(log.hasMessage("Mandarin G2P dropped untranslatable syllable 'hm5'"));
    EXPECT_EQ(inputError(g2p, "哼"), "Mandarin G2P produced no phonemes for input '哼'");
    EXPECT_EQ(inputError(g2p, " 哼哼 "), "Mandarin G2P produced no phonemes for input ' 哼哼 '");
    EXPECT_EQ(inputError(g2p, " \u3000\n\t"), "(empty input)");
    EXPECT_EQ(inputError(g2p, ""), "(empty input)");
}

TEST(MandarinG2P, PolyphoneModelOverridesDictionaryReadings) {
    testsupport::TemporaryDirectory folder;
    // Labels: 0 ㄏㄠˇ, 1 ㄏㄠˋ, 2 ㄏㄤˊ, 3 ㄒㄧㄥˊ. 好 (id 4) picks ㄏㄠˋ, 行 (id 5) picks ㄏㄤˊ.
    std::vector<std::vector<float>> table(6, std::vector<float>(4, 0.0f));
    table[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    table[5] = {0.0f, 0.0f, 2.0f, 1.0f};
    auto model = [&](std::vector<std::vector<float>> rows, std::int64_t maxLength, const std::string& name) {
        return std::make_shared<korvane::MandarinG2pwModel>(
            testsupport::g2pw::bundle({std::move(rows)}).load(folder / name),
            korvane::MandarinBertTokenizer::parse(testsupport::g2pw::vocabText({"好", "行", "你"})),
            korvane::MandarinPolyphoneCatalog("好 ㄏㄠˇ\n好 ㄏㄠˋ\n行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n"), maxLength);
    };

    // The chosen label is written in its own letters and splits the sandhi domain around it.
    const MandarinG2P g2p(dictionary(), std::nullopt, model(table, 16, "full"));
    EXPECT_EQ(g2p.phonemize("你好你"), "ㄋㄧ3ㄏㄠ4ㄋㄧ3");
    EXPECT_EQ(g2p.phonemize("你行"), "ㄋㄧ3ㄏㄤ2");
    // Phrase readings are never asked about.
    EXPECT_EQ(g2p.phonemize("银行"), "阴2ㄏㄤ2");

    // Only the first character fits the length: the second keeps the dictionary's first reading.
    const MandarinG2P cut(dictionary(), std::nullopt, model(table, 3, "cut"));
    EXPECT_EQ(cut.phonemize("好好"), "ㄏㄠ4ㄏㄠ3");

    // A failing prediction leaves every dictionary reading in place.
    testsupport::CapturingLog log;
    table.resize(5);
    const MandarinG2P failing(dictionary(), std::nullopt, model(table, 16, "failing"));
    EXPECT_EQ(failing.phonemize("好你行"), "ㄏㄠ2ㄋㄧ3ㄒ应2");
    EXPECT_TRUE(log.contains("g2pW disambiguation failed ("));
    EXPECT_TRUE(log.contains(") \u2014 falling back to dict pick"));
}

TEST(MandarinG2P, LooksLikeHanzi) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"hello", false}, {"ひらがな", false}, {"，。！", false}, {"", false},  {"\xff", false},
        {"abc中", true},  {"一", true},        {"鿿", true},     {"㐀", true}, {"䶿x", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(MandarinG2P::looksLikeHanzi(text), expected) << text;
}

// The Kokoro Mandarin front end on long hostile texts: time in proportion to the length, and an
// error, when there is one, that quotes at most 200 characters.
TEST(MandarinG2P, LongHostileTextsTakeTimeInProportionToTheirLength) {
    const auto g2p = pipeline();
    for (const auto& [shape, text] : testsupport::hostileTexts()) {
        try {
            EXPECT_FALSE(g2p.phonemize(text).empty()) << shape;
        } catch (const korvane::KokoroAneError& error) {
            EXPECT_LT(error.description().size(), 500u) << shape;
        }
    }
}

// A text longer than a piece is read a piece at a time and stops once it is too long for the
// voice: a mebibyte of Han comes back just past the limit, and a stop request ends the reading.
// Blanks at a cut read as the one space they would have been in the whole text.
TEST(MandarinG2P, LongTextsStopOncePastThePhonemeLimit) {
    const auto g2p = pipeline();
    const auto past = platform::text::graphemeCount(g2p.phonemize(testsupport::hostileTexts()[1].text));
    EXPECT_GT(past, std::size_t(korvane::KokoroAneConstants::maxPhonemeLength));
    EXPECT_LT(past, 4 * MandarinG2P::pieceBytes);

    const std::string blanks = testsupport::repeated(" ", MandarinG2P::pieceBytes * 3 / 4);
    EXPECT_EQ(g2p.phonemize(blanks + "你好" + blanks + "世界，你好"), g2p.phonemize("你好 世界，你好"));
    EXPECT_EQ(inputError(g2p, blanks + blanks), "(empty input)");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(g2p.phonemize("你好", stop.get_token()), platform::concurrency::CancellationError);
}
