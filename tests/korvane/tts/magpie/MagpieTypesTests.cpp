#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/MagpieTypes.h"
#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieSpeaker;
namespace Constants = korvane::MagpieConstants;
namespace Files = korvane::MagpieConstants::Files;

TEST(MagpieConstants, FixedValuesAndFileNames) {
    EXPECT_EQ(Constants::audioSampleRate, 22050);
    EXPECT_EQ(Constants::codecSamplesPerFrame, 1024);
    EXPECT_EQ(Constants::numHeads * Constants::headDim, Constants::dModel);
    EXPECT_EQ(Constants::maxTextLength, 256);
    EXPECT_EQ(Constants::maxCacheLength, 512);
    EXPECT_EQ(Constants::numCodebooks, 8);
    EXPECT_EQ(Constants::numCodesPerCodebook, 2024);
    EXPECT_EQ(Constants::speakerContextLength, 110);
    EXPECT_EQ(static_cast<double>(Constants::peakTarget), static_cast<double>(0.9f));
    EXPECT_EQ(static_cast<double>(Constants::defaultTemperature), static_cast<double>(0.6f));
    EXPECT_EQ(Constants::huggingFaceRepo, "Tessaly/magpie-tts-multilingual-357m-coreml");

    EXPECT_EQ((std::vector<std::int32_t>(Constants::forbiddenAudioIds.begin(), Constants::forbiddenAudioIds.end())),
              (std::vector<std::int32_t>{2016, 2018, 2019, 2020, 2021, 2022, 2023}));
    EXPECT_EQ(std::count(Constants::forbiddenAudioIds.begin(), Constants::forbiddenAudioIds.end(), Constants::audioEosId), 0);
    EXPECT_EQ(Constants::audioBosId, 2016);
    EXPECT_EQ(Constants::audioEosId, 2017);

    EXPECT_EQ(Files::speakerEmbedding(0), "speaker_0.npy");
    EXPECT_EQ(Files::audioEmbedding(12), "audio_embedding_12.npy");
    EXPECT_EQ(Files::LocalTransformer::outProjWeight(0), "out_proj_0_weight.npy");
    EXPECT_EQ(Files::LocalTransformer::outProjBias(7), "out_proj_7_bias.npy");
    EXPECT_EQ(Files::nanocodecDecoder, "nanocodec_decoder.mlmodelc");
    EXPECT_EQ(Files::tokenizerDir, "tokenizer");
}

TEST(MagpieError, DescriptionsAndPayloads) {
    struct Row {
        MagpieError error;
        MagpieError::Kind kind;
        std::string text;
    };
    const Row rows[] = {
        {MagpieError::modelFileNotFound("a.npy"), MagpieError::Kind::modelFileNotFound, "Magpie model file not found: a.npy"},
        {MagpieError::corruptedModel("decoder_step.mlmodelc", "bad header"), MagpieError::Kind::corruptedModel,
         "Magpie model appears corrupted: decoder_step.mlmodelc (bad header)"},
        {MagpieError::downloadFailed("x"), MagpieError::Kind::downloadFailed, "Magpie download failed: x"},
        {MagpieError::invalidConstants("y"), MagpieError::Kind::invalidConstants, "Magpie constants invalid: y"},
        {MagpieError::unsupportedLanguage("pt"), MagpieError::Kind::unsupportedLanguage, "Magpie does not support language code: pt"},
        {MagpieError::tokenizerDataMissing("de", "german_phoneme_heteronyms.json"), MagpieError::Kind::tokenizerDataMissing,
         "Tokenizer data missing for de: german_phoneme_heteronyms.json"},
        {MagpieError::textTooLong(300, 256), MagpieError::Kind::textTooLong, "Text produced 300 tokens; Magpie accepts at most 256."},
        {MagpieError::invalidNpyFile("/m/a.npy", "bad magic"), MagpieError::Kind::invalidNpyFile,
         "Invalid .npy file at /m/a.npy: bad magic"},
        {MagpieError::inferenceFailed("decoder_step", "oops"), MagpieError::Kind::inferenceFailed,
         "Magpie decoder_step inference failed: oops"},
        {MagpieError::invalidSpeakerIndex(7), MagpieError::Kind::invalidSpeakerIndex,
         "Invalid Magpie speaker index 7 (valid range: 0..<5)."},
        {MagpieError::invalidSpeakerIndex(-1), MagpieError::Kind::invalidSpeakerIndex,
         "Invalid Magpie speaker index -1 (valid range: 0..<5)."},
        {MagpieError::notInitialized(), MagpieError::Kind::notInitialized,
         "Magpie TTS manager has not been initialized. Call initialize() first."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.kind(), row.kind);
        EXPECT_EQ(row.error.description(), row.text);
        EXPECT_STREQ(row.error.what(), row.text.c_str());
    }
    const auto missing = MagpieError::tokenizerDataMissing("fr", "french_chartokenizer_token2id.json");
    EXPECT_EQ(missing.language(), "fr");
    EXPECT_EQ(missing.file(), "french_chartokenizer_token2id.json");
    const auto tooLong = MagpieError::textTooLong(257, 256);
    EXPECT_EQ(tooLong.tokenCount(), 257);
    EXPECT_EQ(tooLong.maxLength(), 256);
    EXPECT_EQ(MagpieError::corruptedModel("m", "u").underlying(), "u");
    EXPECT_EQ(MagpieError::inferenceFailed("s", "u").stage(), "s");
    EXPECT_EQ(MagpieError::invalidSpeakerIndex(9).index(), 9);
    EXPECT_NE(MagpieError::downloadFailed("a"), MagpieError::invalidConstants("a"));
}

TEST(MagpieLanguage, CasesRawValuesAndTokenizerFiles) {
    struct Row {
        MagpieLanguage language;
        std::string_view raw;
        std::string_view tokenizerName;
        std::vector<std::string> files;
    };
    const Row rows[] = {
        {MagpieLanguage::english, "en", "english_phoneme", {"english_phoneme_token2id.json", "english_phoneme_phoneme_dict.json"}},
        {MagpieLanguage::spanish, "es", "spanish_phoneme", {"spanish_phoneme_token2id.json", "spanish_phoneme_phoneme_dict.json"}},
        {MagpieLanguage::german,
         "de",
         "german_phoneme",
         {"german_phoneme_token2id.json", "german_phoneme_phoneme_dict.json", "german_phoneme_heteronyms.json"}},
        {MagpieLanguage::french, "fr", "french_chartokenizer", {"french_chartokenizer_token2id.json"}},
        {MagpieLanguage::italian, "it", "italian_phoneme", {"italian_phoneme_token2id.json", "italian_phoneme_phoneme_dict.json"}},
        {MagpieLanguage::vietnamese,
         "vi",
         "vietnamese_phoneme",
         {"vietnamese_phoneme_token2id.json", "vietnamese_phoneme_phoneme_dict.json"}},
        {MagpieLanguage::mandarin,
         "zh",
         "mandarin_phoneme",
         {"mandarin_phoneme_token2id.json", "mandarin_phoneme_pinyin_dict.json", "mandarin_phoneme_tone_dict.json",
          "mandarin_phoneme_ascii_letter_dict.json", "mandarin_pypinyin_char_dict.json", "mandarin_pypinyin_phrase_dict.json",
          "mandarin_jieba_dict.json"}},
        {MagpieLanguage::hindi, "hi", "hindi_chartokenizer", {"hindi_chartokenizer_token2id.json"}},
    };
    const auto all = korvane::allMagpieLanguages();
    ASSERT_EQ(all.size(), std::size(rows));
    std::unordered_set<MagpieLanguage> hashed;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(all[i], rows[i].language);
        EXPECT_EQ(korvane::rawValue(rows[i].language), rows[i].raw);
        EXPECT_EQ(korvane::magpieLanguageFromRawValue(rows[i].raw), rows[i].language);
        EXPECT_EQ(korvane::MagpieTokenizerFiles::tokenizerName(rows[i].language), rows[i].tokenizerName);
        EXPECT_EQ(korvane::MagpieTokenizerFiles::files(rows[i].language), rows[i].files);
        hashed.insert(rows[i].language);
    }
    EXPECT_EQ(hashed.size(), 8u);
    for (const char* text : {"EN", "pt", "", "en ", "zh-Hans", "english"})
        EXPECT_EQ(korvane::magpieLanguageFromRawValue(text), std::nullopt) << text;
}

TEST(MagpieSpeaker, CasesRawValuesAndNames) {
    const std::pair<MagpieSpeaker, std::string_view> rows[] = {
        {MagpieSpeaker::john, "John"},   {MagpieSpeaker::sofia, "Sofia"}, {MagpieSpeaker::aria, "Aria"},
        {MagpieSpeaker::jason, "Jason"}, {MagpieSpeaker::leo, "Leo"},
    };
    const auto all = korvane::allMagpieSpeakers();
    ASSERT_EQ(all.size(), std::size(rows));
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        EXPECT_EQ(all[i], rows[i].first);
        EXPECT_EQ(korvane::rawValue(rows[i].first), i);
        EXPECT_EQ(korvane::magpieSpeakerFromRawValue(i), rows[i].first);
        EXPECT_EQ(korvane::displayName(rows[i].first), rows[i].second);
    }
    for (std::int64_t raw : {5, -1, 1000}) EXPECT_EQ(korvane::magpieSpeakerFromRawValue(raw), std::nullopt) << raw;
}

TEST(MagpieSynthesisOptions, DefaultsFollowTheConstants) {
    const auto options = korvane::MagpieSynthesisOptions::defaultOptions();
    EXPECT_EQ(options.temperature, 0.6f);
    EXPECT_EQ(options.topK, 80);
    EXPECT_EQ(options.maxSteps, 500);
    EXPECT_EQ(options.minFrames, 4);
    EXPECT_EQ(options.cfgScale, 1.0f);
    EXPECT_EQ(options.seed, std::nullopt);
    EXPECT_TRUE(options.peakNormalize);
    EXPECT_TRUE(options.allowIpaOverride);
    const korvane::MagpieSynthesisOptions custom{0.8f, 40, 100, 2, 2.0f, 42, false, false};
    EXPECT_EQ(custom.seed, 42u);
    EXPECT_NE(custom, options);
}

TEST(MagpieSynthesisResult, DurationFromSamplesAndRate) {
    korvane::MagpieSynthesisResult result{std::vector<float>(44100, 0.1f), 22050, 43, true, {}};
    EXPECT_EQ(result.durationSeconds(), 2.0);
    result.sampleRate = 0;
    EXPECT_EQ(result.durationSeconds(), 0.0);
    result.sampleRate = -5;
    EXPECT_EQ(result.durationSeconds(), 0.0);
    EXPECT_EQ((korvane::MagpieSynthesisResult{{}, 22050, 0, false, {}}).durationSeconds(), 0.0);
}

}  // namespace
