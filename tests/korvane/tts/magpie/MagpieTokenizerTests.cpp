#include <gtest/gtest.h>

#include "MagpieTokenizerFolder.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/preprocess/MagpieTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieCharTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieMandarinTokenizer.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpiePhonemeTokenizer.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieSynthesisOptions;
using korvane::MagpieTokenizer;
using magpietests::TokenizerFolder;
using testsupport::thrownError;
using Ids = std::vector<std::int32_t>;

constexpr std::int32_t eos = 3;

// The real ids of a result, after checking its padding and mask.
Ids realIds(const korvane::MagpieTokenizedText& text) {
    EXPECT_EQ(text.paddedIds.size(), 256u);
    EXPECT_EQ(text.mask.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
        const bool real = static_cast<int>(i) < text.realLength;
        EXPECT_EQ(text.mask[i], real ? 1.0f : 0.0f) << i;
        if (!real) {
            EXPECT_EQ(text.paddedIds[i], 0) << i;
        }
    }
    return Ids(text.paddedIds.begin(), text.paddedIds.begin() + text.realLength);
}

class Tokenizer : public ::testing::Test {
protected:
    Tokenizer() {
        // "!" carries the end-of-sequence id, so a text can end with it.
        folder.write("french_chartokenizer_token2id.json", R"({"a": 5, "b": 6, " ": 7, "|": 8, "!": 3, "ə": 9})");
    }

    TokenizerFolder folder;
    MagpieTokenizer tokenizer{folder.path(), eos};
    MagpieSynthesisOptions options;
};

TEST_F(Tokenizer, AppendsTheEndIdOnceAndPads) {
    struct Row {
        std::string text;
        Ids ids;
    };
    const Row rows[] = {
        {"", {eos}},
        {"ab", {5, 6, eos}},
        {"ab!", {5, 6, eos}},
        {"!!", {eos, eos}},
        {std::string(255, 'a'),
         [] {
             Ids ids(255, 5);
             ids.push_back(eos);
             return ids;
         }()},
    };
    for (const auto& row : rows) {
        const auto result = tokenizer.tokenize(row.text, MagpieLanguage::french, options);
        EXPECT_EQ(result.realLength, static_cast<int>(row.ids.size()));
        EXPECT_EQ(realIds(result), row.ids) << row.text;
    }
    const auto error = thrownError<MagpieError>([&] { tokenizer.tokenize(std::string(256, 'a'), MagpieLanguage::french, options); });
    EXPECT_EQ(error.description(), "Text produced 257 tokens; Magpie accepts at most 256.");
    // 256 ids that already end with the end id fit.
    EXPECT_EQ(tokenizer.tokenize(std::string(255, 'a') + "!", MagpieLanguage::french, options).realLength, 256);
}

TEST_F(Tokenizer, PadsCallerIdsTheSameWay) {
    EXPECT_EQ(realIds(tokenizer.pad({{}, MagpieLanguage::german})), Ids{eos});
    EXPECT_EQ(realIds(tokenizer.pad({{1, 2, eos}, MagpieLanguage::german})), (Ids{1, 2, eos}));
    EXPECT_EQ(realIds(tokenizer.pad({{eos, 9}, MagpieLanguage::hindi})), (Ids{eos, 9, eos}));
    Ids full(256, 9);
    EXPECT_EQ(thrownError<MagpieError>([&] { tokenizer.pad({full, MagpieLanguage::english}); }).tokenCount(), 257);
    full.back() = eos;
    EXPECT_EQ(tokenizer.pad({full, MagpieLanguage::english}).realLength, 256);
}

TEST_F(Tokenizer, IpaOverridesOnlyWhenAllowed) {
    EXPECT_EQ(realIds(tokenizer.tokenize("a |ə ə| b", MagpieLanguage::french, options)), (Ids{5, 7, 9, 9, 7, 6, eos}));
    // An unclosed bar reaches the tokenizer as a character.
    EXPECT_EQ(realIds(tokenizer.tokenize("a |b", MagpieLanguage::french, options)), (Ids{5, 7, 8, 6, eos}));
    const auto error = thrownError<MagpieError>([&] { tokenizer.tokenize("a |ə x|", MagpieLanguage::french, options); });
    EXPECT_EQ(error.description(), "Magpie constants invalid: IPA override token 'x' is not in fr token2id map");

    options.allowIpaOverride = false;
    EXPECT_EQ(realIds(tokenizer.tokenize("a |ə x|", MagpieLanguage::french, options)), (Ids{5, 7, 8, 9, 7, 8, eos}));
}

TEST_F(Tokenizer, BuildsEachLanguageTokenizerOnceAndRetriesFailures) {
    const auto french = tokenizer.tokenizer(MagpieLanguage::french);
    EXPECT_NE(dynamic_cast<const korvane::MagpieCharTokenizer*>(french.get()), nullptr);
    folder.remove("french_chartokenizer_token2id.json");
    EXPECT_EQ(tokenizer.tokenizer(MagpieLanguage::french), french);
    EXPECT_EQ(tokenizer.tokenize("ab", MagpieLanguage::french, options).realLength, 3);

    // A failed construction is not kept: once the files exist the next call succeeds.
    EXPECT_EQ(thrownError<MagpieError>([&] { tokenizer.tokenize("a", MagpieLanguage::english, options); }).file(),
              "english_phoneme_token2id.json");
    folder.write("english_phoneme_token2id.json", R"({"A": 1})").write("english_phoneme_phoneme_dict.json", "{}");
    EXPECT_EQ(realIds(tokenizer.tokenize("a", MagpieLanguage::english, options)), (Ids{1, eos}));
    EXPECT_NE(dynamic_cast<const korvane::MagpiePhonemeTokenizer*>(tokenizer.tokenizer(MagpieLanguage::english).get()), nullptr);

    folder.write("mandarin_phoneme_token2id.json", "{}")
        .write("mandarin_phoneme_pinyin_dict.json", "{}")
        .write("mandarin_phoneme_tone_dict.json", "{}")
        .write("mandarin_phoneme_ascii_letter_dict.json", "{}");
    EXPECT_NE(dynamic_cast<const korvane::MagpieMandarinTokenizer*>(tokenizer.tokenizer(MagpieLanguage::mandarin).get()), nullptr);
}

}  // namespace
