#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/JiebaHmmState.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmm.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinJiebaHmmTables.h"
#include "korvane/tts/mandarin/MandarinFiles.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::MandarinJiebaHmm;
using korvane::MandarinJiebaHmmTables;
using Row = MandarinJiebaHmmTables::Row;
using Words = std::vector<std::string>;

namespace {

constexpr std::array<Row, 4> flat = {};

MandarinJiebaHmm model(const MandarinJiebaHmmTables::Emission& emit, const Row& start = {}, const std::array<Row, 4>& trans = flat) {
    return MandarinJiebaHmm(MandarinJiebaHmmTables(start, trans, emit));
}

std::string emitRecord(std::uint32_t scalar, const Row& row) {
    std::string out;
    testsupport::mandarin::appendLittleEndian(out, scalar, 4);
    for (const double value : row)
        testsupport::mandarin::appendLittleEndian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
    return out;
}

MandarinJiebaHmmTables::LoadError loadError(const std::string& start, const std::string& trans, const std::string& emit) {
    return testsupport::thrownError<MandarinJiebaHmmTables::LoadError>([&] { MandarinJiebaHmmTables(start, trans, emit); });
}

}  // namespace

TEST(JiebaHmmState, RawValues) {
    for (int raw = 0; raw < 4; ++raw) EXPECT_EQ(static_cast<int>(*korvane::jiebaHmmState(raw)), raw);
    EXPECT_EQ(korvane::allJiebaHmmStates[2], korvane::JiebaHmmState::end);
    EXPECT_FALSE(korvane::jiebaHmmState(-1));
    EXPECT_FALSE(korvane::jiebaHmmState(4));
}

TEST(MandarinJiebaHmmTables, LoaderErrors) {
    const std::string start(16, '\0'), trans(64, '\0');
    auto error = loadError(std::string(15, '\0'), trans, "");
    EXPECT_EQ(error.description(), "Jieba HMM table start has size 15 bytes, expected 16");
    EXPECT_EQ(error.kind(), MandarinJiebaHmmTables::LoadError::Kind::wrongSize);
    EXPECT_EQ(loadError(std::string(17, '\0'), "", "").description(), "Jieba HMM table start has size 17 bytes, expected 16");
    EXPECT_EQ(loadError(start, std::string(65, '\0'), "").description(), "Jieba HMM table trans has size 65 bytes, expected 64");
    error = loadError(start, trans, std::string(21, '\0'));
    EXPECT_EQ(error.description(), "Jieba HMM table emit (size not a multiple of 20) is truncated");
    EXPECT_EQ(error.kind(), MandarinJiebaHmmTables::LoadError::Kind::truncated);
    EXPECT_EQ(loadError(start, trans, emitRecord(0x4E2D, {}) + emitRecord(0x110000, {})).description(),
              "Jieba HMM table emit codepoint U+110000 is truncated");
    EXPECT_EQ(loadError(start, trans, emitRecord(0xD800, {})).name(), "emit codepoint U+d800");
    EXPECT_EQ(loadError(start, trans, emitRecord(0xFFFFFFFF, {})).name(), "emit codepoint U+ffffffff");
    EXPECT_TRUE(MandarinJiebaHmmTables(start, trans, "").emit().empty());
}

TEST(MandarinJiebaHmmTables, ReadsWhatItWrites) {
    const Row start = {-0.5, -1e30, -2.25, -0.125};
    const std::array<Row, 4> trans = {Row{0, -1, -2, -3}, Row{-4, -5, -6, -7}, Row{-8, -9, -10, -11}, Row{-12, -13, -14, -15}};
    // The compatibility ideograph U+F900 is stored under its canonical twin U+8C48.
    const MandarinJiebaHmmTables tables(start, trans, {{"中", {-1, -2, -3, -4}}, {"a", {-5, -6, -7, -8}}, {"\uF900", {-9, 0, 0, 0}}});
    const auto files = tables.encoded();
    ASSERT_EQ(files.emit.size(), 60u);
    EXPECT_EQ(files.emit.substr(0, 20), emitRecord('a', {-5, -6, -7, -8}));
    EXPECT_EQ(files.emit.substr(20, 20), emitRecord(0x4E2D, {-1, -2, -3, -4}));
    EXPECT_EQ(files.emit.substr(40, 20), emitRecord(0x8C48, {-9, 0, 0, 0}));

    testsupport::TemporaryDirectory folder;
    folder.write("jieba_hmm_start.bin", files.start);
    folder.write("jieba_hmm_trans.bin", files.trans);
    folder.write("jieba_hmm_emit.bin", files.emit + emitRecord(0x4E2D, {1, 2, 3, 4}));
    const auto read = MandarinJiebaHmmTables::load(folder.path());
    EXPECT_EQ(read.start(), (Row{-0.5, static_cast<double>(-1e30f), -2.25, -0.125}));
    EXPECT_EQ(read.trans(), trans);
    // A later record replaces an earlier one.
    EXPECT_EQ(*read.emission("中"), (Row{1, 2, 3, 4}));
    EXPECT_EQ(*read.emission("\uF900"), (Row{-9, 0, 0, 0}));
    EXPECT_EQ(read.emit().size(), 3u);
    EXPECT_THROW(MandarinJiebaHmmTables::load(folder / "missing"), platform::SystemError);
}

TEST(MandarinJiebaHmm, ShortTextsAndUnknownCharacters) {
    const auto hmm = model({{"中", {0, 0, 0, 1000}}});
    EXPECT_EQ(hmm.segment(""), Words{});
    EXPECT_EQ(hmm.segment("中"), Words{"中"});
    EXPECT_EQ(hmm.segment("e\u0301"), Words{"e\u0301"});

    // Without emission rows every state scores the floor, and start and transition scores decide,
    // as far as they are not lost beside it: ordinary log-probabilities are, and a tie closes one word.
    constexpr double huge = -1e36;
    const std::array<Row, 4> stayAlone = {Row{huge, huge, huge, huge}, Row{huge, huge, huge, huge}, Row{huge, huge, huge, huge},
                                          Row{huge, huge, huge, 0}};
    EXPECT_EQ(model({}, Row{huge, huge, huge, 0}, stayAlone).segment("甲乙"), (Words{"甲", "乙"}));
    const std::array<Row, 4> ordinary = {Row{-9, -9, -9, -9}, Row{-9, -9, -9, -9}, Row{-9, -9, -9, -9}, Row{-9, -9, -9, 0}};
    EXPECT_EQ(model({}, Row{-9, -9, -9, 0}, ordinary).segment("甲乙"), (Words{"甲乙"}));

    // Rows are found under canonical equivalence; a character of two scalars is not its base character.
    const Row favoursSingle = {-100, -100, -100, 0};
    EXPECT_EQ(model({{"\u00e9", favoursSingle}}).segment("e\u0301e\u0301"), (Words{"e\u0301", "e\u0301"}));
    EXPECT_EQ(model({{"甲", favoursSingle}}).segment("甲\uFE00甲\uFE00"), (Words{"甲\uFE00甲\uFE00"}));
    const MandarinJiebaHmmTables tables(Row{}, flat, {{"甲", favoursSingle}, {"e\u0301", favoursSingle}});
    EXPECT_EQ(tables.emission("甲\uFE00"), nullptr);
    EXPECT_EQ(tables.emission("乙"), nullptr);
    ASSERT_NE(tables.emission("\u00e9"), nullptr);
    EXPECT_EQ(*tables.emission("\u00e9"), favoursSingle);
}

TEST(MandarinJiebaHmm, TiesPickTheFirstPredecessorAndEndsCloseWords) {
    // With every score 0, each choice below is a tie unless a row favours a state. Every character
    // has a row: beside the floor score, a favour of 1 would be lost.
    const Row favourMiddle = {0, 1, 0, 0}, favourEnd = {0, 0, 1, 0}, favourSingle = {0, 0, 0, 1};
    const struct {
        MandarinJiebaHmmTables::Emission emit;
        std::string text;
        Words expected;
    } cases[] = {
        // Last character: end on equal scores.
        {{}, "甲乙", {"甲乙"}},
        // end follows begin rather than middle.
        {{}, "甲乙丙", {"甲", "乙丙"}},
        // single follows single rather than end.
        {{{"丙", favourSingle}}, "甲乙丙", {"甲", "乙", "丙"}},
        // begin follows end rather than single.
        {{{"丁", favourEnd}}, "甲乙丙丁", {"甲乙", "丙丁"}},
        // middle follows middle rather than begin.
        {{{"丙", favourMiddle}, {"丁", favourEnd}}, "甲乙丙丁", {"甲乙丙丁"}},
    };
    for (const auto& c : cases) {
        MandarinJiebaHmmTables::Emission emit = {{"甲", {}}, {"乙", {}}, {"丙", {}}, {"丁", {}}};
        for (const auto& [character, row] : c.emit) emit[character] = row;
        EXPECT_EQ(model(emit).segment(c.text), c.expected) << c.text;
    }

    // Not-a-number scores never win, and the words still cover the text.
    const double nan = std::nan("");
    EXPECT_EQ(model({}, Row{nan, nan, nan, nan}).segment("甲乙丙"), (Words{"甲", "乙丙"}));
}

TEST(MandarinJiebaHmm, WordsJoinedGiveTheTextBack) {
    // Texts of Han characters with rows and without, Latin letters, combining marks, variation
    // selectors, emoji sequences, CR LF and bytes that are not UTF-8.
    const std::vector<std::string> pieces = {"中", "国",       "人",     "民",       "好",       "a",      "Z",    " ",
                                             "，", "\u0301",   "\uFE00", "👍🏽", "👨\u200d👩", "🇫🇷",     "\r\n", "\r",
                                             "한", "\xE4\xB8", "\xFF",   "ข",        "\u0E33",   "ก\u0E31"};
    std::mt19937 random(49);
    MandarinJiebaHmmTables::Emission emit;
    std::uniform_real_distribution<double> score(-12, 0);
    for (const char* character : {"中", "国", "人", "民"}) emit[character] = {score(random), score(random), score(random), score(random)};
    const Row start = {score(random), -1e9, -1e9, score(random)};
    std::array<Row, 4> trans;
    for (auto& row : trans)
        for (auto& value : row) value = score(random);
    const auto hmm = model(emit, start, trans);

    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 40);
    for (int round = 0; round < 500; ++round) {
        std::string text;
        for (std::size_t k = length(random); k > 0; --k) text += pieces[pick(random)];
        const auto words = hmm.segment(text);
        std::string joined;
        for (const auto& word : words) {
            EXPECT_FALSE(word.empty());
            joined += word;
        }
        ASSERT_EQ(joined, text);
    }
}
