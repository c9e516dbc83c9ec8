#include <gtest/gtest.h>

#include "korvane/asr/cohere/CohereAsrConfig.h"
#include "korvane/asr/cohere/CohereAsrError.h"

namespace config = korvane::CohereAsrConfig;
using config::Language;
using korvane::CohereAsrError;

TEST(CohereAsrConfig, LanguagesCodesAndTokens) {
    const struct {
        Language language;
        std::string code, name;
        int token;
    } table[] = {
        {Language::english, "en", "English", 62},
        {Language::french, "fr", "French", 69},
        {Language::german, "de", "German", 76},
        {Language::spanish, "es", "Spanish", 169},
        {Language::italian, "it", "Italian", 97},
        {Language::portuguese, "pt", "Portuguese", 149},
        {Language::dutch, "nl", "Dutch", 60},
        {Language::polish, "pl", "Polish", 148},
        {Language::greek, "el", "Greek", 77},
        {Language::arabic, "ar", "Arabic", 28},
        {Language::japanese, "ja", "Japanese", 98},
        {Language::chinese, "zh", "Chinese", 50},
        {Language::vietnamese, "vi", "Vietnamese", 194},
        {Language::korean, "ko", "Korean", 110},
    };
    ASSERT_EQ(config::allLanguages().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.code);
        EXPECT_EQ(config::allLanguages()[i], row.language);
        EXPECT_EQ(config::rawValue(row.language), row.code);
        EXPECT_EQ(config::languageFromRawValue(row.code), row.language);
        EXPECT_EQ(config::englishName(row.language), row.name);
        EXPECT_EQ(config::tokenId(row.language), row.token);
        const auto prompt = config::promptSequence(row.language);
        EXPECT_EQ(prompt, (std::array<int, 10>{13764, 7, 4, 16, row.token, row.token, 5, 9, 11, 13}));
    }
    for (const char* code : {"EN", "", "eng", "zh "}) EXPECT_EQ(config::languageFromRawValue(code), std::nullopt) << code;
}

TEST(CohereAsrConfig, WindowsFitTheLimits) {
    EXPECT_EQ(config::chunkHopSeconds, config::maxAudioSeconds - config::chunkOverlapSeconds);
    EXPECT_EQ(config::maxSamples, static_cast<int>(config::maxAudioSeconds * config::sampleRate));
    // 35 seconds at a 10 ms hop are the encoder's 3500 frames.
    EXPECT_EQ(config::maxSamples / config::MelSpec::hopLength, 3500);
}

TEST(CohereAsrError, DescriptionsArePrefixedMessages) {
    const struct {
        CohereAsrError error;
        CohereAsrError::Kind kind;
        std::string description;
    } cases[] = {
        {CohereAsrError::modelNotFound("m"), CohereAsrError::Kind::modelNotFound, "Model not found: m"},
        {CohereAsrError::encodingFailed("m"), CohereAsrError::Kind::encodingFailed, "Encoding failed: m"},
        {CohereAsrError::decodingFailed("m"), CohereAsrError::Kind::decodingFailed, "Decoding failed: m"},
        {CohereAsrError::invalidInput("m"), CohereAsrError::Kind::invalidInput, "Invalid input: m"},
        {CohereAsrError::generationFailed("m"), CohereAsrError::Kind::generationFailed, "Generation failed: m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), "m");
        EXPECT_EQ(c.error.description(), c.description);
        EXPECT_STREQ(c.error.what(), c.description.c_str());
    }
}
