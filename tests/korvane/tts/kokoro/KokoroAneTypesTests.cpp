#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvane/ModelNames.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneStage.h"
#include "korvane/tts/kokoro/KokoroAneVariant.h"
#include "korvane/tts/shared/TTSError.h"

using korvane::KokoroAneError;
using korvane::KokoroAneStage;
using korvane::KokoroAneVariant;

TEST(KokoroAneVariant, Table) {
    ASSERT_EQ(korvane::allKokoroAneVariants().size(), 2u);
    EXPECT_EQ(korvane::allKokoroAneVariants()[0], KokoroAneVariant::english);
    EXPECT_EQ(korvane::allKokoroAneVariants()[1], KokoroAneVariant::mandarin);

    EXPECT_EQ(korvane::rawValue(KokoroAneVariant::english), "english");
    EXPECT_EQ(korvane::repo(KokoroAneVariant::english), korvane::Repo::kokoroAne);
    EXPECT_EQ(korvane::defaultVoice(KokoroAneVariant::english), "af_heart");
    EXPECT_FALSE(korvane::useVoicesSubdir(KokoroAneVariant::english));

    EXPECT_EQ(korvane::rawValue(KokoroAneVariant::mandarin), "mandarin");
    EXPECT_EQ(korvane::repo(KokoroAneVariant::mandarin), korvane::Repo::kokoroAneZh);
    EXPECT_EQ(korvane::defaultVoice(KokoroAneVariant::mandarin), "zf_001");
    EXPECT_TRUE(korvane::useVoicesSubdir(KokoroAneVariant::mandarin));

    EXPECT_EQ(korvane::kokoroAneVariantFromRawValue("mandarin"), KokoroAneVariant::mandarin);
    EXPECT_EQ(korvane::kokoroAneVariantFromRawValue("english"), KokoroAneVariant::english);
    EXPECT_EQ(korvane::kokoroAneVariantFromRawValue("MANDARIN"), std::nullopt);
    EXPECT_EQ(korvane::kokoroAneVariantFromRawValue(""), std::nullopt);
}

TEST(KokoroAneStage, TableInExecutionOrderMatchesTheRequiredModels) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"albert", "KokoroAlbert.mlmodelc"},   {"postAlbert", "KokoroPostAlbert.mlmodelc"}, {"alignment", "KokoroAlignment.mlmodelc"},
        {"prosody", "KokoroProsody.mlmodelc"}, {"noise", "KokoroNoise.mlmodelc"},           {"vocoder", "KokoroVocoder.mlmodelc"},
        {"tail", "KokoroTail.mlmodelc"},
    };
    std::vector<std::pair<std::string, std::string>> actual;
    std::set<std::string> bundles;
    for (KokoroAneStage stage : korvane::allKokoroAneStages()) {
        actual.emplace_back(korvane::rawValue(stage), korvane::bundleName(stage));
        bundles.emplace(korvane::bundleName(stage));
        EXPECT_EQ(korvane::kokoroAneStageFromRawValue(korvane::rawValue(stage)), stage);
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(bundles, korvane::ModelNames::KokoroAne::requiredCoreMLModels());
    EXPECT_EQ(korvane::kokoroAneStageFromRawValue("PostAlbert"), std::nullopt);
    EXPECT_EQ(korvane::kokoroAneStageFromRawValue("KokoroTail.mlmodelc"), std::nullopt);
}

TEST(KokoroAneConstants, LimitsAgree) {
    namespace C = korvane::KokoroAneConstants;
    EXPECT_EQ(C::sampleRate, 24000);
    EXPECT_EQ(C::maxPhonemeLength, 510);
    EXPECT_EQ(C::voicePackRows, C::maxPhonemeLength);
    EXPECT_EQ(C::maxInputTokens, 512);
    EXPECT_EQ(C::voicePackCols, 256);
    EXPECT_EQ(C::maxAcousticFrames, 2000);
    EXPECT_EQ(C::bosTokenId, 0);
    EXPECT_EQ(C::eosTokenId, 0);
    EXPECT_EQ(C::defaultSpeed, 1.0f);
    EXPECT_EQ(C::g2pRemoteRepo, korvane::remotePath(korvane::Repo::kokoroAneZh));
}

TEST(KokoroAneError, Descriptions) {
    const std::filesystem::path file = "/cache/kokoro-82m-coreml/ANE/vocab.json";
    const std::filesystem::path voice = "/cache/kokoro-82m-coreml/ANE-zh/voices/zf_001.bin";
    const std::pair<KokoroAneError, std::string> cases[] = {
        {KokoroAneError::modelNotLoaded("KokoroAlbert.mlmodelc"),
         "KokoroAne model 'KokoroAlbert.mlmodelc' not loaded. Call initialize() first."},
        {KokoroAneError::downloadFailed("offline"), "KokoroAne download failed: offline"},
        {KokoroAneError::vocabMissing(file), "KokoroAne vocab.json not found at /cache/kokoro-82m-coreml/ANE/vocab.json."},
        {KokoroAneError::vocabParseFailed(file, "expected top-level JSON object"),
         "KokoroAne vocab.json at /cache/kokoro-82m-coreml/ANE/vocab.json is malformed: expected top-level JSON object"},
        {KokoroAneError::voicePackMissing(voice), "KokoroAne voice pack not found at /cache/kokoro-82m-coreml/ANE-zh/voices/zf_001.bin."},
        {KokoroAneError::invalidVoicePack("size 12"), "KokoroAne voice pack is invalid: size 12"},
        {KokoroAneError::phonemeSequenceTooLong(600), "KokoroAne phoneme sequence has 600 characters (max 510)."},
        {KokoroAneError::inputProcessingFailed("empty"), "KokoroAne input processing failed: empty"},
        {KokoroAneError::acousticFramesExceedCap(2417, 2000),
         "KokoroAne PostAlbert produced T_a=2417 frames > MAX_FRAMES=2000. Chunk the input."},
        {KokoroAneError::unexpectedOutputShape("noise", "[1, 2]", "[3]"),
         "KokoroAne stage 'noise' returned unexpected shape (expected [1, 2], got [3])."},
        {KokoroAneError::audioConversionFailed("no samples"), "KokoroAne audio conversion failed: no samples"},
    };
    for (const auto& [error, description] : cases) EXPECT_EQ(error.description(), description);

    const auto tooLong = KokoroAneError::phonemeSequenceTooLong(600);
    EXPECT_EQ(tooLong.kind(), KokoroAneError::Kind::phonemeSequenceTooLong);
    EXPECT_EQ(tooLong.count(), 600);
    const auto parse = KokoroAneError::vocabParseFailed(file, "bad");
    EXPECT_EQ(parse.file(), file);
    EXPECT_EQ(parse.detail(), "bad");
}

TEST(KokoroAneError, PredictionFailedShowsTheUnderlyingDescription) {
    auto ours = KokoroAneError::predictionFailed("vocoder", std::make_exception_ptr(korvane::TTSError::processingFailed("NaN")));
    EXPECT_EQ(ours.description(), "KokoroAne stage 'vocoder' failed: Processing failed: NaN");
    EXPECT_EQ(ours.detail(), "vocoder");
    EXPECT_TRUE(ours.underlying());

    auto foreign = KokoroAneError::predictionFailed("tail", std::make_exception_ptr(std::runtime_error("bad shape")));
    EXPECT_EQ(foreign.description(), "KokoroAne stage 'tail' failed: bad shape");
}
