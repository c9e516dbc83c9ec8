#include <gtest/gtest.h>

#include "G2PFixture.h"
#include "korvane/tts/g2p/MultilingualG2PModel.h"
#include "support/ThrownError.h"
#include "support/kokoro/G2PPrograms.h"

using korvane::MultilingualG2PError;
using korvane::MultilingualG2PLanguage;
using korvane::MultilingualG2PModel;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;
using Phonemes = std::optional<std::vector<std::string>>;
using Language = MultilingualG2PLanguage;
namespace fs = std::filesystem;
namespace g2p = testsupport::g2p;

namespace g2ptests {

TEST(MultilingualG2PLanguage, CodesPrefixesAndKokoroVoices) {
    const auto all = korvane::allMultilingualG2PLanguages();
    const std::vector<std::string> codes{"eng-us", "eng-uk", "spa", "fra", "hin", "ita", "jpn", "por-bz", "cmn"};
    ASSERT_EQ(all.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(korvane::charsiuCode(all[i]), codes[i]);
        EXPECT_EQ(korvane::multilingualG2PLanguageFromRawValue(codes[i]), all[i]);
    }
    EXPECT_EQ(korvane::multilingualG2PLanguageFromRawValue("SPA"), std::nullopt);
    EXPECT_EQ(korvane::prefix(Language::spanish), "<spa>: ");
    EXPECT_EQ(korvane::prefix(Language::brazilianPortuguese), "<por-bz>: ");

    const std::vector<std::pair<std::string, std::optional<Language>>> voices{
        {"af_heart", Language::americanEnglish},
        {"am", Language::americanEnglish},
        {"bm_george", Language::britishEnglish},
        {"ef_dora", Language::spanish},
        {"ff_siwis", Language::french},
        {"hm_omega", Language::hindi},
        {"if_sara", Language::italian},
        {"jf_alpha", Language::japanese},
        {"pm_santa", Language::brazilianPortuguese},
        {"zf_001", Language::mandarinChinese},
        {"a", std::nullopt},
        {"", std::nullopt},
        {"AF_heart", std::nullopt},
        {"xf_1", std::nullopt},
        {"ax", std::nullopt},
        {"a\u0301f", std::nullopt},
    };
    for (const auto& [voice, language] : voices) EXPECT_EQ(korvane::multilingualG2PLanguageFromKokoroVoice(voice), language) << voice;
}

TEST_F(G2PTest, MultilingualCopiesTheBytesAfterThePrefix) {
    fs::create_directories(folder());
    g2p::multilingualEncoder().writeTo(folder());
    g2p::multilingualDecoder(korvane::prefix(Language::spanish).size()).writeTo(folder());
    MultilingualG2PModel model;
    EXPECT_EQ(model.phonemize("hola", Language::spanish), (Phonemes{{"h", "o", "l", "a"}}));
    EXPECT_TRUE(logged("MultilingualG2PModel", "Loaded multilingual G2P CoreML models from " + folder().string()));
    // Characters, not bytes; blanks and tabs are left out, a line break stays.
    EXPECT_EQ(model.phonemize("n\u00e9 e\u0301\tx\ny", Language::spanish), (Phonemes{{"n", "\u00e9", "e\u0301", "x", "\n", "y"}}));
    EXPECT_EQ(model.phonemize(" \t ", Language::spanish), Phonemes(std::vector<std::string>{}));
    // Nothing follows the prefix: the first token ends, and no bytes give nothing.
    EXPECT_EQ(model.phonemize("", Language::spanish), std::nullopt);
}

TEST_F(G2PTest, MultilingualMissingBundlesFailOrGiveNothingUnderCI) {
    MultilingualG2PModel model;
    const std::string missing = "Failed to load multilingual G2P CoreML model: ";
    const fs::path encoder = folder() / "MultilingualG2PEncoder.mlmodelc";
    EXPECT_EQ(testsupport::thrownError<MultilingualG2PError>([&] { model.phonemize("x", Language::french); }).description(),
              missing + "MultilingualG2PEncoder.mlmodelc not found at " + encoder.string());
    environment.set("CI", "true");
    EXPECT_EQ(model.phonemize("x", Language::french), std::nullopt);
    EXPECT_TRUE(log.contains("Multilingual G2P unavailable in CI, returning nil for word: x"));
    environment.unset("CI");

    g2p::multilingualEncoder().writeTo(folder());
    EXPECT_EQ(testsupport::thrownError<MultilingualG2PError>([&] { model.ensureModelsAvailable(); }).description(),
              missing + "MultilingualG2PDecoder.mlmodelc not found at " + (folder() / "MultilingualG2PDecoder.mlmodelc").string());
}

// The multilingual pair as scripted models.
class MultilingualScriptedTest : public ScriptedPairTest {
protected:
    MultilingualScriptedTest()
        : ScriptedPairTest({"MultilingualG2PEncoder.mlmodelc",
                            "MultilingualG2PDecoder.mlmodelc",
                            {{"input_ids", MultiArrayDataType::int32, 2}, {"attention_mask", MultiArrayDataType::int32, 2}},
                            {{"decoder_input_ids", MultiArrayDataType::int32, 2},
                             {"encoder_hidden_states", MultiArrayDataType::float32, 3},
                             {"encoder_attention_mask", MultiArrayDataType::int32, 2}},
                            "last_hidden_state",
                            MultiArrayDataType::float32,
                            {1, 2, 4},
                            300}) {}

    Phonemes phonemize(const std::string& word, Language language = Language::americanEnglish) {
        return MultilingualG2PModel(loader.loader()).phonemize(word, language);
    }
};

TEST_F(MultilingualScriptedTest, BytesGoInShiftedAndOnlyByteTokensComeOut) {
    // "a" (100) and "b" (101) around the dropped 0, 2 and 259; then the end token.
    tokens = {100, 0, 2, 259, 101, 1};
    EXPECT_EQ(phonemize("h\u00e9", Language::japanese), (Phonemes{{"a", "b"}}));
    ASSERT_EQ(encoder.calls->size(), 1u);
    std::vector<double> ids;
    for (unsigned char byte : std::string("<jpn>: h\u00e9")) ids.push_back(byte + 3);
    EXPECT_EQ(encoder.calls->front().at("input_ids").values, ids);
    EXPECT_EQ(encoder.calls->front().at("attention_mask").values, std::vector<double>(ids.size(), 1));

    ASSERT_EQ(decoder.calls->size(), 6u);
    const auto& last = decoder.calls->back();
    EXPECT_EQ(last.at("decoder_input_ids").values, (std::vector<double>{0, 100, 0, 2, 259, 101}));
    EXPECT_EQ(last.at("encoder_hidden_states").shape, (MultiArray::Shape{1, 2, 4}));
    EXPECT_EQ(last.at("encoder_attention_mask").values, std::vector<double>(ids.size(), 1));
}

TEST_F(MultilingualScriptedTest, EndsEarlyOrAfterOneHundredTwentyEightTokens) {
    const struct {
        std::vector<std::size_t> tokens;
        Phonemes phonemes;
        std::size_t steps;
    } cases[] = {
        {{1}, std::nullopt, 1},                            // ends at once: no bytes
        {{0xC3 + 3, 1}, std::nullopt, 2},                  // a lone lead byte is not UTF-8
        {{0xFF + 3, 100, 1}, std::nullopt, 3},             // nor is 0xFF
        {{100}, std::vector<std::string>(128, "a"), 128},  // never ends
        {{0xC3 + 3, 0xA9 + 3, 1}, std::vector<std::string>{"\u00e9"}, 3},
    };
    for (const auto& c : cases) {
        tokens = c.tokens;
        decoder.calls->clear();
        EXPECT_EQ(phonemize("w"), c.phonemes);
        EXPECT_EQ(decoder.calls->size(), c.steps);
    }
}

TEST_F(MultilingualScriptedTest, FailedOrMalformedPredictionsAreTypedErrors) {
    using Kind = MultilingualG2PError::Kind;
    const auto failure = [&] { return testsupport::thrownError<MultilingualG2PError>([&] { phonemize("w"); }).kind(); };
    tokens = {1};
    const auto working = encoderAnswer;
    encoderAnswer = [] { return Outputs{}; };
    EXPECT_EQ(failure(), Kind::encoderPredictionFailed);
    encoderAnswer = []() -> Outputs { throw std::runtime_error("no"); };
    EXPECT_EQ(failure(), Kind::encoderPredictionFailed);
    encoderAnswer = working;

    decoderAnswer = [](std::size_t, std::size_t) { return Outputs{}; };
    EXPECT_EQ(failure(), Kind::decoderPredictionFailed);
    decoderAnswer = [](std::size_t, std::size_t) { return Outputs{{"logits", MultiArray({}, MultiArrayDataType::float32)}}; };
    EXPECT_EQ(failure(), Kind::decoderPredictionFailed);
}

}  // namespace g2ptests
