#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/g2p/mandarin/MandarinCustomLexicon.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::KokoroAneError;
using korvane::MandarinCustomLexicon;
using Token = MandarinCustomLexicon::Token;
using Tokens = std::vector<Token>;
using Characters = std::vector<std::string>;
using korvane::MandarinPinyinNormalizer::Syllable;

namespace {

Token syllable(const std::string& base, int tone) {
    return Token::ofSyllable(Syllable{base, tone, false});
}

std::string failure(const std::function<void()>& call) {
    const auto error = testsupport::thrownError<KokoroAneError>(call);
    EXPECT_EQ(error.kind(), KokoroAneError::Kind::inputProcessingFailed);
    EXPECT_EQ(error.description(), "KokoroAne input processing failed: " + error.detail());
    return error.detail();
}

}  // namespace

TEST(MandarinCustomLexicon, ParsesEntries) {
    const auto lexicon = MandarinCustomLexicon::parse(
        "# my words\n"
        "银行 yin2 hang2\r\n"
        "\n"
        "  行长\t@ㄏㄤ2  zhang3 \n"
        "e\u0301\u3000@ㄓ中1,“…”\u3000LÜ4\n"
        "   # indented comment\n");
    const MandarinCustomLexicon::Entries expected = {
        {"银行", {syllable("yin", 2), syllable("hang", 2)}},
        {"行长", {Token::ofBopomofo("ㄏㄤ2"), syllable("zhang", 3)}},
        {"\u00e9", {Token::ofBopomofo("ㄓ中1,“…”"), syllable("lv", 4)}},
    };
    EXPECT_EQ(lexicon.entries(), expected);
    EXPECT_EQ(lexicon.maxKeyCharCount(), 2);

    for (const char* text : {"", "\n\n", "# only\n  \t\n#\n"}) {
        const auto empty = MandarinCustomLexicon::parse(text);
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_EQ(empty.maxKeyCharCount(), 0);
        EXPECT_EQ(empty, MandarinCustomLexicon::empty());
    }
}

TEST(MandarinCustomLexicon, ParseErrors) {
    const std::pair<std::string, std::string> cases[] = {
        // Line errors come first, in line order; blank and comment lines count.
        {"银行 yin2\n\n# c\n银行\n行长", "MandarinCustomLexicon: line 4 has no tokens: '银行'"},
        {"银行 xx\n  行长\t \n", "MandarinCustomLexicon: line 2 has no tokens: '行长'"},
        {"银行 yin2\r\n银行 hang2\r\n", "MandarinCustomLexicon: duplicate word '银行' on line 2"},
        {"\u00e9 a1\ne\u0301 a2", "MandarinCustomLexicon: duplicate word 'e\u0301' on line 2"},
        {"银行 yin2 @", "MandarinCustomLexicon: '银行' has a bare '@' token"},
        {"银行 @ㄧabc", "MandarinCustomLexicon: '银行' bopomofo token contains char 'a' that is not in the v1.1-zh vocab"},
        {"银行 @ㄧ6", "MandarinCustomLexicon: '银行' bopomofo token contains char '6' that is not in the v1.1-zh vocab"},
        {"银行 @ㄧ\u0301", "MandarinCustomLexicon: '银行' bopomofo token contains char 'ㄧ\u0301' that is not in the v1.1-zh vocab"},
        {"银行 yin", "MandarinCustomLexicon: '银行' has invalid pinyin token 'yin' (expected base+tone-digit, e.g. 'zi4')"},
        {"银行 yīn2", "MandarinCustomLexicon: '银行' has invalid pinyin token 'yīn2' (expected base+tone-digit, e.g. 'zi4')"},
        {"嗯 hm1", "MandarinCustomLexicon: '嗯' token 'hm1' parsed but MandarinBopomofoMap can't encode it"},
        {"哟 yo1", "MandarinCustomLexicon: '哟' token 'yo1' parsed but MandarinBopomofoMap can't encode it"},
        {"银行 yin2\xFF", "MandarinCustomLexicon: text is not valid UTF-8"},
    };
    for (const auto& [text, detail] : cases) EXPECT_EQ(failure([&text = text] { MandarinCustomLexicon::parse(text); }), detail) << text;
}

TEST(MandarinCustomLexicon, BuildsFromMaps) {
    using Texts = MandarinCustomLexicon::TokenTexts;
    EXPECT_EQ(failure([] { MandarinCustomLexicon(Texts{{"", {"a1"}}}); }), "MandarinCustomLexicon: empty word");
    EXPECT_EQ(failure([] { MandarinCustomLexicon(Texts{{"银行", {}}}); }), "MandarinCustomLexicon: '银行' has no tokens");
    EXPECT_EQ(failure([] { MandarinCustomLexicon(Texts{{"银行", {"yin2", ""}}}); }), "MandarinCustomLexicon: '银行' has an empty token");
    const MandarinCustomLexicon parsed(Texts{{"e\u0301e\u0301", {"@ㄜ2", "e4"}}});
    EXPECT_EQ(parsed.entries().at("\u00e9\u00e9"), (Tokens{Token::ofBopomofo("ㄜ2"), syllable("e", 4)}));
    EXPECT_EQ(parsed.maxKeyCharCount(), 2);

    const MandarinCustomLexicon given(MandarinCustomLexicon::Entries{{"中华人民", {syllable("zhong", 1)}}, {"a", {}}});
    EXPECT_EQ(given.count(), 2u);
    EXPECT_EQ(given.maxKeyCharCount(), 4);
}

TEST(MandarinCustomLexicon, MergesAndMatchesTheLongestWord) {
    const auto mine = MandarinCustomLexicon::parse("银 yin2\n银行 yin2 hang2\n");
    const auto theirs = MandarinCustomLexicon::parse("银行 @ㄧ阴2 @ㄏㄤ2\n银行卡存折 ka3\n");
    EXPECT_EQ(mine.merged(mine), mine);
    const auto both = mine.merged(theirs);
    EXPECT_EQ(both.count(), 3u);
    EXPECT_EQ(both.entries().at("银行"), theirs.entries().at("银行"));
    EXPECT_EQ(both.maxKeyCharCount(), 5);
    EXPECT_EQ(theirs.merged(MandarinCustomLexicon::empty()), theirs);

    const Characters text = {"银", "行", "卡"};
    const auto match = mine.longestMatch(text, 0);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->length, 2);
    EXPECT_EQ(match->tokens, (Tokens{syllable("yin", 2), syllable("hang", 2)}));
    EXPECT_FALSE(mine.longestMatch(text, 1));
    EXPECT_FALSE(mine.longestMatch(text, 3));
    EXPECT_FALSE(mine.longestMatch(text, -1));
    EXPECT_EQ(mine.longestMatch(Characters{"银"}, 0)->length, 1);
    EXPECT_FALSE(MandarinCustomLexicon::empty().longestMatch(text, 0));
    // Characters meet words under canonical equivalence.
    EXPECT_EQ(MandarinCustomLexicon::parse("\u00e9 e2").longestMatch(Characters{"x", "e\u0301"}, 1)->length, 1);
}

TEST(MandarinCustomLexicon, LoadsAFile) {
    testsupport::TemporaryDirectory folder;
    EXPECT_EQ(MandarinCustomLexicon::load(folder.write("lexicon.txt", "银行 yin2 hang2\n")).count(), 1u);
    const auto bad = folder.write("bad.txt", "银行 yin2\n\xC0\xAF\n");
    EXPECT_EQ(failure([&] { MandarinCustomLexicon::load(bad); }), "MandarinCustomLexicon: file is not valid UTF-8 at " + bad.string());
    EXPECT_THROW(MandarinCustomLexicon::load(folder / "missing.txt"), platform::SystemError);
}
