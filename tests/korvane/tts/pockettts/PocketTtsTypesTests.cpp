#include <gtest/gtest.h>

#include <unordered_set>

#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/PocketTtsLanguage.h"
#include "korvane/tts/pockettts/PocketTtsPrecision.h"

namespace {

using korvane::PocketTTSError;
using korvane::PocketTtsLanguage;
namespace Constants = korvane::PocketTtsConstants;

TEST(PocketTtsConstants, SingleFloatsWidenAsStored) {
    static_assert(std::is_same_v<decltype(Constants::temperature), const float>);
    EXPECT_EQ(static_cast<double>(Constants::temperature), 0.699999988079071);
    EXPECT_EQ(Constants::eosThreshold, -4.0f);
    EXPECT_EQ(Constants::samplesPerFrame * 25 / 2, Constants::audioSampleRate);  // 12.5 frames a second
    EXPECT_EQ(Constants::defaultVoice, "alba");
    EXPECT_EQ(Constants::defaultModelsSubdirectory, "Models");
}

TEST(PocketTtsLanguage, TableOfPacks) {
    struct Row {
        PocketTtsLanguage language;
        std::string_view raw;
        int layers;
    };
    const Row rows[] = {
        {PocketTtsLanguage::english, "english", 6},       {PocketTtsLanguage::french24L, "french_24l", 24},
        {PocketTtsLanguage::german, "german", 6},         {PocketTtsLanguage::german24L, "german_24l", 24},
        {PocketTtsLanguage::italian, "italian", 6},       {PocketTtsLanguage::italian24L, "italian_24l", 24},
        {PocketTtsLanguage::portuguese, "portuguese", 6}, {PocketTtsLanguage::portuguese24L, "portuguese_24l", 24},
        {PocketTtsLanguage::spanish, "spanish", 6},       {PocketTtsLanguage::spanish24L, "spanish_24l", 24},
    };
    const auto all = korvane::allPocketTtsLanguages();
    ASSERT_EQ(all.size(), std::size(rows));
    std::unordered_set<PocketTtsLanguage> hashed;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(all[i], rows[i].language);
        EXPECT_EQ(korvane::rawValue(rows[i].language), rows[i].raw);
        EXPECT_EQ(korvane::pocketTtsLanguageFromRawValue(rows[i].raw), rows[i].language);
        EXPECT_EQ(korvane::transformerLayers(rows[i].language), rows[i].layers);
        EXPECT_EQ(korvane::repoSubdirectory(rows[i].language), "v2/" + std::string(rows[i].raw));
        EXPECT_EQ(std::hash<PocketTtsLanguage>{}(rows[i].language), std::hash<std::string_view>{}(rows[i].raw));
        hashed.insert(rows[i].language);
    }
    EXPECT_EQ(hashed.size(), 10u);
}

TEST(PocketTtsLanguage, RawValuesMatchExactly) {
    for (const char* text : {"french24L", "French", "english ", "", "french", "ENGLISH"})
        EXPECT_EQ(korvane::pocketTtsLanguageFromRawValue(text), std::nullopt) << text;
}

TEST(PocketTtsPrecision, NamesItsCases) {
    EXPECT_EQ(korvane::name(korvane::PocketTtsPrecision::fp16), "fp16");
    EXPECT_EQ(korvane::name(korvane::PocketTtsPrecision::int8), "int8");
}

TEST(PocketTTSError, DescriptionsWrapTheText) {
    EXPECT_EQ(PocketTTSError::downloadFailed("x").description(), "Download failed: x");
    EXPECT_EQ(PocketTTSError::corruptedModel("").description(), "Model  is corrupted");
    EXPECT_EQ(PocketTTSError::modelNotFound("PocketTTS constants not loaded").description(),
              "Model PocketTTS constants not loaded not found");
    EXPECT_EQ(PocketTTSError::processingFailed("y").description(), "Processing failed: y");
    EXPECT_EQ(PocketTTSError::processingFailed("y").kind(), PocketTTSError::Kind::processingFailed);
    EXPECT_EQ(PocketTTSError::processingFailed("y").detail(), "y");
}

}  // namespace
