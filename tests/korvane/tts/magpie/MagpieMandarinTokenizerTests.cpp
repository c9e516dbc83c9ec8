#include <gtest/gtest.h>

#include "MagpieTokenizerFolder.h"
#include "korvane/shared/DecodingError.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieMandarinTokenizer.h"
#include "support/CapturingLog.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieMandarinTokenizer;
using magpietests::TokenizerFolder;
using testsupport::thrownError;
using Ids = std::vector<std::int32_t>;

// Phonemes 1-19, tones 31-35, letters and punctuation 40+.
class MandarinTokenizer : public ::testing::Test {
protected:
    MandarinTokenizer() {
        folder
            .write("mandarin_phoneme_token2id.json", R"({
                "n": 1, "i": 2, "h": 3, "ao": 4, "zh": 5, "ong": 6, "g": 7, "uo": 8, "r": 9, "en": 10, "m": 11, "a": 12, "er": 13,
                "#1": 31, "#2": 32, "#3": 33, "#4": 34, "#5": 35,
                "EY": 40, "B": 41, ",": 42, " ": 43, "5": 44
            })")
            .write("mandarin_phoneme_pinyin_dict.json", R"({
                "ni": ["n", "i"], "hao": ["h", "ao"], "zhong": ["zh", "ong"], "guo": ["g", "uo"], "ren": ["r", "en"],
                "ma": ["m", "a"], "men": ["m", "en", "x"]
            })")
            .write("mandarin_phoneme_tone_dict.json", R"({"1": "#1", "2": "#2", "3": "#3", "4": "#4", "5": "#5", "6": "#6"})")
            .write("mandarin_phoneme_ascii_letter_dict.json", R"({"A": "EY", "B": "BEE"})")
            .write("mandarin_pypinyin_char_dict.json",
                   R"({"吗": ["ma5"], "好": ["hao3", "hao4"], "们": ["men"], "儿": ["er2"], "六": ["ma6"]})")
            .write("mandarin_pypinyin_phrase_dict.json",
                   R"({"你好": ["ni3", "hao3"], "中国": ["zhong1", "guo2"], "中国人": ["zhong1", "guo2", "ren2"]})");
    }

    TokenizerFolder folder;
};

TEST_F(MandarinTokenizer, PhrasesCharactersLettersAndTokens) {
    const MagpieMandarinTokenizer tokenizer(folder.path());
    EXPECT_EQ(tokenizer.maxPhraseLength(), 3u);
    struct Row {
        std::string text;
        Ids ids;
    };
    const Row rows[] = {
        {"", {}},
        {"你好", {1, 2, 33, 3, 4, 33}},
        // The longest phrase at a position wins.
        {"中国人", {5, 6, 31, 7, 8, 32, 9, 10, 32}},
        {"中国", {5, 6, 31, 7, 8, 32}},
        // Every reading of a character, in order; no digit, no tone; a tone without a token is dropped.
        {"好", {3, 4, 33, 3, 4, 34}},
        {"们吗", {11, 10, 11, 12, 35}},
        {"六", {11, 12}},
        // A syllable missing from the pinyin dictionary maps as a token of its own.
        {"儿", {13, 32}},
        // Letters through their dictionary, unless the mapped token has no id; then the character
        // itself (digits are not read out); anything else is dropped (the full-width comma, unknown
        // Hanzi).
        {"A,B，5人", {40, 42, 41, 44}},
        {"你好 吗", {1, 2, 33, 3, 4, 33, 43, 11, 12, 35}},
    };
    for (const auto& row : rows) EXPECT_EQ(tokenizer.encode(row.text), row.ids) << row.text;
}

TEST_F(MandarinTokenizer, IpaTokensNameMandarin) {
    const MagpieMandarinTokenizer tokenizer(folder.path());
    EXPECT_EQ(tokenizer.encodeIpaTokens({"zh", "#1"}), (Ids{5, 31}));  // no leading space
    EXPECT_EQ(tokenizer.encodeIpaTokens({}), Ids{});
    const auto error = thrownError<MagpieError>([&] { tokenizer.encodeIpaTokens({"zh", "zz"}); });
    EXPECT_EQ(error.description(), "Magpie constants invalid: IPA override token 'zz' is not in mandarin token2id map");
}

TEST_F(MandarinTokenizer, PhraseAndCharacterDictionariesAreOptional) {
    testsupport::CapturingLog log;
    folder.remove("mandarin_pypinyin_phrase_dict.json");
    folder.write("mandarin_pypinyin_char_dict.json", R"({"好": "hao3"})");
    const MagpieMandarinTokenizer tokenizer(folder.path());
    EXPECT_TRUE(tokenizer.phraseDict().empty());
    EXPECT_TRUE(tokenizer.charDict().empty());
    EXPECT_EQ(tokenizer.maxPhraseLength(), 1u);
    EXPECT_EQ(tokenizer.encode("你好A"), Ids{40});
    EXPECT_TRUE(log.contains("Ignoring optional tokenizer file mandarin_pypinyin_char_dict.json: "));
    EXPECT_FALSE(log.contains("mandarin_pypinyin_phrase_dict.json"));
}

TEST_F(MandarinTokenizer, RequiredFilesMissingOrMalformed) {
    struct Row {
        std::string file;
        std::string description;
    };
    const Row rows[] = {
        {"mandarin_phoneme_pinyin_dict.json", "Tokenizer data missing for mandarin: mandarin_phoneme_pinyin_dict.json"},
        {"mandarin_phoneme_tone_dict.json", "Tokenizer data missing for mandarin: mandarin_phoneme_tone_dict.json"},
        {"mandarin_phoneme_ascii_letter_dict.json", "Tokenizer data missing for mandarin: mandarin_phoneme_ascii_letter_dict.json"},
        {"mandarin_phoneme_token2id.json", "Tokenizer data missing for mandarin_phoneme_token2id: mandarin_phoneme_token2id.json"},
    };
    for (const auto& row : rows) {
        TokenizerFolder copy;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename() != row.file) std::filesystem::copy(entry.path(), copy.path() / entry.path().filename());
        }
        EXPECT_EQ(thrownError<MagpieError>([&] { MagpieMandarinTokenizer{copy.path()}; }).description(), row.description);
        copy.write(row.file, R"({"a": {"b": 1}})");
        EXPECT_THROW(MagpieMandarinTokenizer{copy.path()}, korvane::DecodingError) << row.file;
    }
}

}  // namespace
