#include <gtest/gtest.h>

#include "MagpieTokenizerFolder.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpiePhonemeTokenizer;
using magpietests::TokenizerFolder;
using testsupport::thrownError;
using Ids = std::vector<std::int32_t>;
using Piece = MagpiePhonemeTokenizer::Piece;

Piece word(std::string text) {
    return {Piece::Kind::word, std::move(text)};
}
Piece separator(std::string text) {
    return {Piece::Kind::separator, std::move(text)};
}

TEST(MagpiePhonemeWords, LettersRunAndEverythingElseSeparates) {
    struct Row {
        std::string text;
        std::vector<Piece> pieces;
    };
    const Row rows[] = {
        {"", {}},
        {"abc1def", {word("abc"), separator("1"), word("def")}},
        {"don't", {word("don"), separator("'"), word("t")}},
        {"a  b-c", {word("a"), separator(" "), separator(" "), word("b"), separator("-"), word("c")}},
        // Every white-space character is one space; CR LF is one character.
        {"\t\r\n\u00A0\u3000", {separator(" "), separator(" "), separator(" "), separator(" ")}},
        // Letters are Alphabetic first scalars: marks ride on their letter, letter numbers and
        // Devanagari vowel signs count.
        {"cafe\u0301!", {word("cafe\u0301"), separator("!")}},
        {"Ⅻ हिंदी", {word("Ⅻ"), separator(" "), word("हिंदी")}},
        {"\u0301x", {separator("\u0301"), word("x")}},
    };
    for (const auto& row : rows) EXPECT_EQ(MagpiePhonemeTokenizer::splitWords(row.text), row.pieces) << row.text;
}

class PhonemeTokenizer : public ::testing::Test {
protected:
    // Ids: " " 1, "," 2, "!" 3, upper-case letters 10+, lower-case letters 40+, phonemes 70+.
    static constexpr const char* tokenMap = R"({
        " ": 1, ",": 2, "!": 3,
        "H": 10, "E": 11, "L": 12, "O": 13, "W": 14, "R": 15, "D": 16, "É": 17, "C": 18, "A": 19, "F": 20, "Ñ": 21,
        "m": 40, "o": 41, "d": 42, "e": 43, "r": 44, "n": 45, "M": 46,
        "h": 70, "ə": 71, "l": 72, "oʊ": 73, "w": 74, "ɝ": 75, "ɲ": 77, "ɛ": 78
    })";

    MagpiePhonemeTokenizer make(MagpieLanguage language, const std::string& name, const std::string& dict) {
        folder.write(name + "_token2id.json", tokenMap).write(name + "_phoneme_dict.json", dict);
        return MagpiePhonemeTokenizer(language, folder.path());
    }

    TokenizerFolder folder;
};

TEST_F(PhonemeTokenizer, EnglishLooksUpUpperCaseWordsAndKeepsSeparators) {
    const auto tokenizer = make(MagpieLanguage::english, "english_phoneme",
                                R"({"HELLO": ["h", "ə", "l", "oʊ"], "WORLD": ["w", "ɝ", "unknown", "l", "d"], "CAFÉ": ["d"]})");
    EXPECT_EQ(tokenizer.encode("hello, World!"), (Ids{70, 71, 72, 73, 2, 1, 74, 75, 72, 42, 3}));
    // Not in the dictionary: spelled with the ids of its upper-case letters.
    EXPECT_EQ(tokenizer.encode("held"), (Ids{10, 11, 12, 16}));
    // The dictionary's composed key meets a decomposed spelling.
    EXPECT_EQ(tokenizer.encode("cafe\u0301"), (Ids{42}));
    EXPECT_EQ(tokenizer.encode("   "), (Ids{1, 1, 1}));
    EXPECT_EQ(tokenizer.encode("h1?"), (Ids{10}));  // the digit and "?" have no id
    EXPECT_EQ(tokenizer.encode(""), Ids{});
}

TEST_F(PhonemeTokenizer, SpanishIgnoresCaseLikeEnglish) {
    const auto tokenizer = make(MagpieLanguage::spanish, "spanish_phoneme", R"({"AÑO": ["ɲ", "oʊ"]})");
    EXPECT_EQ(tokenizer.encode("año, Año"), tokenizer.encode("AÑO, AÑO"));
    EXPECT_EQ(tokenizer.encode("año"), (Ids{77, 73}));
    EXPECT_EQ(tokenizer.encode("ñ"), Ids{21});
}

TEST_F(PhonemeTokenizer, OtherLanguagesLookUpWordsAsWritten) {
    for (const auto& [language, name] : {std::pair{MagpieLanguage::italian, "italian_phoneme"},
                                         {MagpieLanguage::vietnamese, "vietnamese_phoneme"},
                                         {MagpieLanguage::german, "german_phoneme"}}) {
        SCOPED_TRACE(name);
        const auto tokenizer = make(language, name, R"({"modern": ["m", "ɛ"]})");
        EXPECT_EQ(tokenizer.encode("modern"), (Ids{40, 78}));
        // Capitalised, it is not found and is spelled in its written case.
        EXPECT_EQ(tokenizer.encode("Modern"), (Ids{46, 41, 42, 43, 44, 45}));
    }
}

TEST_F(PhonemeTokenizer, GermanHeteronymsAreSpelledWhenTheListIsThere) {
    folder.write("german_phoneme_heteronyms.json", R"(["modern", "Montag"])");
    auto tokenizer = make(MagpieLanguage::german, "german_phoneme", R"({"modern": ["m", "ɛ"], "Haus": ["h"]})");
    EXPECT_EQ(tokenizer.heteronyms().size(), 2u);
    EXPECT_EQ(tokenizer.encode("modern Haus"), (Ids{40, 41, 42, 43, 44, 45, 1, 70}));

    folder.remove("german_phoneme_heteronyms.json");
    tokenizer = make(MagpieLanguage::german, "german_phoneme", R"({"modern": ["m", "ɛ"]})");
    EXPECT_TRUE(tokenizer.heteronyms().empty());
    EXPECT_EQ(tokenizer.encode("modern"), (Ids{40, 78}));
}

TEST_F(PhonemeTokenizer, UnreadableHeteronymListIsLoggedAndLeftOut) {
    testsupport::CapturingLog log;
    for (const char* json : {R"({"modern": 1})", "[1, 2]", "not json"}) {
        folder.write("german_phoneme_heteronyms.json", json);
        const auto tokenizer = make(MagpieLanguage::german, "german_phoneme", R"({"modern": ["m"]})");
        EXPECT_TRUE(tokenizer.heteronyms().empty()) << json;
        EXPECT_EQ(tokenizer.encode("modern"), Ids{40});
    }
    EXPECT_TRUE(log.contains("Ignoring optional tokenizer file german_phoneme_heteronyms.json: "));
    // Only German reads a heteronym list.
    folder.write("english_phoneme_heteronyms.json", R"(["HELLO"])");
    EXPECT_TRUE(make(MagpieLanguage::english, "english_phoneme", R"({"HELLO": ["h"]})").heteronyms().empty());
}

TEST_F(PhonemeTokenizer, IpaTokensStartWithTheSpaceId) {
    const auto tokenizer = make(MagpieLanguage::english, "english_phoneme", "{}");
    EXPECT_EQ(tokenizer.encodeIpaTokens({"h", "ə"}), (Ids{1, 70, 71}));
    EXPECT_EQ(tokenizer.encodeIpaTokens({}), Ids{1});
    const auto error = thrownError<MagpieError>([&] { tokenizer.encodeIpaTokens({"h", "θ"}); });
    EXPECT_EQ(error.description(), "Magpie constants invalid: IPA override token 'θ' is not in en token2id map");

    folder.write("italian_phoneme_token2id.json", R"({"ə": 5})").write("italian_phoneme_phoneme_dict.json", "{}");
    const MagpiePhonemeTokenizer withoutSpace(MagpieLanguage::italian, folder.path());
    EXPECT_EQ(withoutSpace.encodeIpaTokens({}), Ids{});
    EXPECT_EQ(withoutSpace.encodeIpaTokens({"ə"}), Ids{5});
}

TEST_F(PhonemeTokenizer, RequiredFilesMissingOrMalformed) {
    auto missing = thrownError<MagpieError>([&] { MagpiePhonemeTokenizer(MagpieLanguage::english, folder.path()); });
    EXPECT_EQ(missing.description(), "Tokenizer data missing for english_phoneme_token2id: english_phoneme_token2id.json");

    folder.write("english_phoneme_token2id.json", "{}");
    missing = thrownError<MagpieError>([&] { MagpiePhonemeTokenizer(MagpieLanguage::english, folder.path()); });
    EXPECT_EQ(missing.kind(), MagpieError::Kind::tokenizerDataMissing);
    EXPECT_EQ(missing.language(), "english_phoneme_phoneme_dict");
    EXPECT_EQ(missing.file(), "english_phoneme_phoneme_dict.json");

    for (const char* json : {R"({"A": "x"})", R"({"A": [1]})", "[]", "{"}) {
        folder.write("english_phoneme_phoneme_dict.json", json);
        EXPECT_THROW(MagpiePhonemeTokenizer(MagpieLanguage::english, folder.path()), korvane::DecodingError) << json;
    }
}

}  // namespace
