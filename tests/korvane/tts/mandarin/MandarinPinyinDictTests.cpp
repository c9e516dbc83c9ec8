#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/tts/kokoro/g2p/mandarin/MandarinPinyinDict.h"
#include "korvane/tts/mandarin/MandarinFiles.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::MandarinPinyinDict;
using testsupport::mandarin::phraseRecord;
using testsupport::mandarin::singleRecord;
using Readings = std::vector<std::string>;

namespace {

std::string truncationOf(std::string_view data, bool phrases) {
    const auto error = testsupport::thrownError<MandarinPinyinDict::LoadError>([&] {
        if (phrases)
            MandarinPinyinDict::parsePhrases(data);
        else
            MandarinPinyinDict::parseSingles(data);
    });
    EXPECT_EQ(error.description(), "Mandarin G2P dict " + error.name() + " is truncated");
    return error.name();
}

}  // namespace

TEST(MandarinPinyinDict, ParsesBothFiles) {
    const auto singles =
        MandarinPinyinDict::parseSingles(singleRecord(0x4E2D, {"zhōng", "zhòng"}) + singleRecord(0x597D, {"hǎo"}) +
                                         singleRecord(0x4E00, {}) + singleRecord(0xFFFFFFFF, {""}) + singleRecord(0x597D, {"hào"}));
    const MandarinPinyinDict::Singles expectedSingles = {{0x4E2D, {"zhōng", "zhòng"}}, {0x597D, {"hào"}}, {0x4E00, {}}, {0xFFFFFFFF, {""}}};
    EXPECT_EQ(singles, expectedSingles);

    // Keys are held in NFC, so a decomposed phrase meets its composed twin and the later one wins.
    const auto phrases = MandarinPinyinDict::parsePhrases(phraseRecord("中国", {"zhōng", "guó"}) + phraseRecord("", {"a"}) +
                                                          phraseRecord("e\u0301e\u0301", {}) + phraseRecord("\u00e9\u00e9", {"é", "é"}));
    const MandarinPinyinDict::Phrases expectedPhrases = {{"中国", {"zhōng", "guó"}}, {"", {"a"}}, {"\u00e9\u00e9", {"é", "é"}}};
    EXPECT_EQ(phrases, expectedPhrases);

    EXPECT_TRUE(MandarinPinyinDict::parseSingles("").empty());
    EXPECT_TRUE(MandarinPinyinDict::parsePhrases("").empty());
}

TEST(MandarinPinyinDict, CountsTheLongestPhraseInCharacters) {
    EXPECT_EQ(MandarinPinyinDict({}, {}).maxPhraseCharCount(), 1);
    EXPECT_EQ(MandarinPinyinDict({{"", {}}}, {}).maxPhraseCharCount(), 1);
    const MandarinPinyinDict dict({{"中华人民", {}}, {"abcde", {}}, {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", {}}}, {});
    EXPECT_EQ(dict.maxPhraseCharCount(), 6);
    // Phrases given as a map are keyed in NFC too.
    EXPECT_TRUE(dict.phrases().contains("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"));
    EXPECT_EQ(MandarinPinyinDict({{"中华人民", {}}}, {}).maxPhraseCharCount(), 4);
}

TEST(MandarinPinyinDict, NamesEveryTruncation) {
    const std::string single = singleRecord(0x4E2D, {"zhōng", "zhòng"});
    const std::string phrase = phraseRecord("中国", {"zhōng", "guó"});
    const std::string badUtf8 = "\xC3\x28";
    const struct {
        std::string data;
        bool phrases;
        std::string name;
    } cases[] = {
        {single + single.substr(0, 1), false, "singles"},
        {single + single.substr(0, 4), false, "singles"},
        {single.substr(0, 5), false, "singles pinyin"},
        {single.substr(0, 6), false, "singles pinyin payload"},
        {single.substr(0, single.size() - 1), false, "singles pinyin payload"},
        {singleRecord(1, {badUtf8}), false, "singles pinyin utf8"},
        {singleRecord(1, {"\xED\xA0\x80"}), false, "singles pinyin utf8"},
        {phrase.substr(0, 2), true, "phrases"},
        {phrase + "\x01", true, "phrases"},
        {phrase.substr(0, 8), true, "phrases payload"},
        {std::string("\xFF\xFF", 2) + "abc", true, "phrases payload"},
        {phraseRecord(badUtf8, {}), true, "phrases utf8"},
        {phrase.substr(0, 9), true, "phrases pinyin"},
        {phrase.substr(0, 11), true, "phrases pinyin payload"},
        {phraseRecord("x", {badUtf8}), true, "phrases pinyin utf8"},
    };
    for (const auto& c : cases) EXPECT_EQ(truncationOf(c.data, c.phrases), c.name) << testing::PrintToString(c.data);
}

TEST(MandarinPinyinDict, LoadsSinglesThenPhrases) {
    testsupport::TemporaryDirectory folder;
    const auto singles = folder.write("pinyin_single.bin", singleRecord(0x4E2D, {"zhōng"}));
    const auto phrases = folder.write("pinyin_phrases.bin", phraseRecord("中国人", {"zhōng", "guó", "rén"}));
    const auto dict = MandarinPinyinDict::load(singles, phrases);
    EXPECT_EQ(dict.singles().at(0x4E2D), Readings{"zhōng"});
    EXPECT_EQ(dict.phrases().at("中国人"), (Readings{"zhōng", "guó", "rén"}));
    EXPECT_EQ(dict.maxPhraseCharCount(), 3);

    // A broken singles file fails before the phrases file is read; a missing file is the file system's error.
    const auto broken = folder.write("broken.bin", "\x01");
    EXPECT_EQ(testsupport::thrownError<MandarinPinyinDict::LoadError>([&] { MandarinPinyinDict::load(broken, folder / "missing"); }).name(),
              "singles");
    EXPECT_THROW(MandarinPinyinDict::load(singles, folder / "missing"), platform::SystemError);
}
