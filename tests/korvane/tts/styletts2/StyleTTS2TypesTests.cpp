#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"

namespace {

using korvane::StyleTTS2Error;
namespace C = korvane::StyleTTS2Constants;

TEST(StyleTTS2ErrorTest, DescribesEveryCase) {
    const std::vector<std::pair<StyleTTS2Error, std::string>> cases = {
        {StyleTTS2Error::modelFileNotFound("bert_fp16.mlmodelc"), "StyleTTS2 model file not found: bert_fp16.mlmodelc"},
        {StyleTTS2Error::corruptedModel("bert_fp16.mlmodelc", "x"), "StyleTTS2 model appears corrupted: bert_fp16.mlmodelc (x)"},
        {StyleTTS2Error::downloadFailed("offline"), "StyleTTS2 download failed: offline"},
        {StyleTTS2Error::unsupportedReferenceAudio("bad file"), "StyleTTS2 reference audio could not be loaded: bad file"},
        {StyleTTS2Error::textTooLong(300, 256), "Text produced 300 tokens; StyleTTS2 max bucket holds 256."},
        {StyleTTS2Error::noBucketAvailable(300), "No StyleTTS2 token-axis bucket fits 300 tokens (max bucket = 256)."},
        {StyleTTS2Error::noBucketAvailable(-1), "No StyleTTS2 token-axis bucket fits -1 tokens (max bucket = 256)."},
        {StyleTTS2Error::phonemizationFailed("no G2P"), "StyleTTS2 phonemization failed: no G2P"},
        {StyleTTS2Error::inferenceFailed("bert", "expected 2 outputs, got 3"),
         "StyleTTS2 bert inference failed: expected 2 outputs, got 3"},
        {StyleTTS2Error::invalidTensorShape("bert.d_en", "[1, C, 64]", "[1, 512, 57]"),
         "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 64], got [1, 512, 57]"},
        {StyleTTS2Error::notInitialized(), "StyleTTS2 manager has not been initialized. Call initialize() first."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_STREQ(error.what(), text.c_str());
    }
}

TEST(StyleTTS2ErrorTest, KeepsItsPayloadsApart) {
    const auto shape = StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", "[1, 12]");
    EXPECT_EQ(shape.kind(), StyleTTS2Error::Kind::invalidTensorShape);
    EXPECT_EQ(shape.detail(), "duration_logits");
    EXPECT_EQ(shape.expected(), "[1, T, C]");
    EXPECT_EQ(shape.got(), "[1, 12]");
    const auto corrupted = StyleTTS2Error::corruptedModel("a", "b");
    EXPECT_EQ(corrupted.detail(), "a");
    EXPECT_EQ(corrupted.underlying(), "b");
    EXPECT_EQ(StyleTTS2Error::noBucketAvailable(257).tokenCount(), 257);
    EXPECT_EQ(StyleTTS2Error::noBucketAvailable(257), StyleTTS2Error::noBucketAvailable(257));
    EXPECT_FALSE(StyleTTS2Error::noBucketAvailable(257) == StyleTTS2Error::noBucketAvailable(258));
    EXPECT_FALSE(StyleTTS2Error::downloadFailed("a") == StyleTTS2Error::phonemizationFailed("a"));
}

TEST(StyleTTS2ConstantsTest, HoldTheModelsNumbers) {
    EXPECT_EQ(C::sampleRate, 24000);
    EXPECT_EQ(C::hopSamples, 300);
    EXPECT_EQ(C::tailTrimSamples, 50);
    EXPECT_EQ(C::defaultBertTokens, 57);
    EXPECT_EQ(C::bucketTokenSizes, (std::array<std::int64_t, 3>{64, 128, 256}));
    EXPECT_EQ(C::melFilterSampleRate, 16000);
    EXPECT_EQ(C::melNFFT, 2048);
    EXPECT_EQ(C::melWinLength, 1200);
    EXPECT_EQ(C::melHopLength, 300);
    EXPECT_EQ(C::melNMels, 80);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(C::melLogEpsilon), 0x3727C5ACu);
    EXPECT_EQ(C::melLogMean, -4.0f);
    EXPECT_EQ(C::melLogStd, 4.0f);
    EXPECT_EQ(C::diffusionSteps, 5);
    EXPECT_EQ(C::sigmaMin, 0.0001);
    EXPECT_EQ(C::sigmaMax, 3.0);
    EXPECT_EQ(C::rhoSchedule, 9.0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(C::defaultAlpha), 0x3E99999Au);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(C::defaultBeta), 0x3F333333u);
    EXPECT_EQ(C::styleDim, 256);
    EXPECT_EQ(C::refSplit, 128);
    EXPECT_TRUE(C::applyHifiganAsrShift);
}

}  // namespace
