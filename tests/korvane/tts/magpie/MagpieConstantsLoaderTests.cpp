#include <gtest/gtest.h>

#include <filesystem>

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"
#include "support/CapturingLog.h"
#include "support/NpyWriter.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

namespace {

using korvane::MagpieError;
using korvane::MagpieModelConfig;
namespace Loader = korvane::MagpieConstantsLoader;
namespace npy = testsupport::npy;
using testsupport::thrownError;

// A tiny configuration: width 3, 2 context rows, 2 codebooks of 6 codes.
constexpr const char* tinyConfig =
    R"({"d_model": 3, "num_codebooks": 2, "num_codes_per_codebook": 6, "audio_bos_id": 4, "audio_eos_id": 5,
        "speaker_context_length": 2, "comment": "ignored"})";

std::vector<float> ramp(std::size_t count, float start) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = start + static_cast<float>(i);
    return values;
}

class ConstantsFolder : public ::testing::Test {
protected:
    ConstantsFolder() {
        folder.write("constants.json", tinyConfig);
        for (int i = 0; i < 5; ++i) folder.write("speaker_" + std::to_string(i) + ".npy", npy::float32({2, 3}, ramp(6, 100.0f * i)));
        for (int c = 0; c < 2; ++c)
            folder.write("audio_embedding_" + std::to_string(c) + ".npy", npy::float32({6, 3}, ramp(18, -10.0f * c)));
    }
    std::string loadFailure() {
        return thrownError<MagpieError>([&] { Loader::load(folder.path()); }).description();
    }
    MagpieModelConfig configOf(const std::string& json) {
        folder.write("constants.json", json);
        return Loader::loadConfig(folder.path());
    }

    testsupport::CapturingLog log;
    testsupport::TemporaryDirectory folder{"magpie-constants"};
};

TEST_F(ConstantsFolder, LoadsTheEmbeddingsTheConfigurationSizes) {
    folder.write("tokenizer_metadata.json", R"({"eos_token_id": 3, "text_eos_id": 5, "vocab": [1, 2]})");
    const auto bundle = Loader::load(folder.path());
    EXPECT_EQ(bundle.config, (MagpieModelConfig{3, 12, 12, 64, 2, 6, 512, 256, 4, 5, 2}));
    ASSERT_EQ(bundle.speakerEmbeddings.size(), 5u);
    EXPECT_EQ(bundle.speakerEmbeddings[4], ramp(6, 400.0f));
    ASSERT_EQ(bundle.audioEmbeddings.size(), 2u);
    EXPECT_EQ(bundle.audioEmbeddings[1], ramp(18, -10.0f));
    EXPECT_EQ(bundle.textEosId, 3);
    EXPECT_TRUE(log.hasMessage("Loaded Magpie constants: 5 speakers \u00D7 2\u00D73, 2 codebooks \u00D7 6\u00D73, textEosId=3"));
}

TEST_F(ConstantsFolder, FieldsFallBackToTheirDefaultsOneByOne) {
    std::filesystem::remove(folder / "constants.json");
    EXPECT_EQ(Loader::loadConfig(folder.path()), MagpieModelConfig{});
    EXPECT_EQ(log.stderrLines().size(), 1u);
    EXPECT_TRUE(log.hasMessage("constants.json missing; falling back to built-in defaults"));

    MagpieModelConfig four;
    four.numCodebooks = 4;
    EXPECT_EQ(configOf(R"({"num_codebooks": 4})"), four);
    // Strings, nulls, fractions and integers too wide for their field keep the default.
    EXPECT_EQ(configOf(R"({"d_model": "768", "num_heads": null, "head_dim": 64.5, "audio_bos_id": 4294967296,
                           "max_cache_length": 18446744073709551615, "num_decoder_layers": true})"),
              MagpieModelConfig{});
    MagpieModelConfig small;
    small.maxCacheLength = 16;
    small.speakerContextLength = 15;
    small.audioEosId = 0;
    EXPECT_EQ(configOf(R"({"max_cache_length": 16, "speaker_context_length": 15, "audio_eos_id": 0})"), small);
}

TEST_F(ConstantsFolder, UnreadableConfigurationsAreInvalidConstants) {
    for (const char* text : {"not json", "[1, 2]", "", "{\"d_model\": 3"}) {
        folder.write("constants.json", text);
        const auto error = thrownError<MagpieError>([&] { Loader::loadConfig(folder.path()); });
        EXPECT_EQ(error.kind(), MagpieError::Kind::invalidConstants) << text;
        EXPECT_EQ(error.description().rfind("Magpie constants invalid: constants.json: ", 0), 0u) << error.description();
    }
}

TEST_F(ConstantsFolder, RefusesConfigurationsThatCannotRunSafely) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"d_model": -1})", "d_model is -1, below the limit 0"},
        {R"({"speaker_context_length": -110})", "speaker_context_length is -110, below the limit 0"},
        {R"({"num_decoder_layers": 13})", "num_decoder_layers is 13, above the limit 12"},
        {R"({"num_codebooks": 11})", "num_codebooks is 11, above the limit 10"},
        {R"({"audio_bos_id": 2024})", "audio_bos_id is 2024, above the limit 2023"},
        {R"({"num_codes_per_codebook": 2017})", "audio_eos_id is 2017, above the limit 2016"},
        {R"({"speaker_context_length": 512})", "speaker_context_length is 512, leaving no row for audio frames in max_cache_length 512"},
        {R"({"max_cache_length": 0, "speaker_context_length": 0})",
         "speaker_context_length is 0, leaving no row for audio frames in max_cache_length 0"},
        {R"({"max_cache_length": 65537, "num_heads": 32, "head_dim": 32})",
         "max_cache_length \u00D7 num_heads \u00D7 head_dim is 67109888, above the limit 67108864"},
        {R"({"max_cache_length": 4611686018427387904, "num_heads": 4})",
         "max_cache_length \u00D7 num_heads \u00D7 head_dim is beyond 64 bits, above the limit 67108864"},
    };
    for (const auto& [json, detail] : cases) {
        folder.write("constants.json", json);
        EXPECT_EQ(thrownError<MagpieError>([&] { Loader::loadConfig(folder.path()); }),
                  MagpieError::invalidConstants("constants.json: " + detail));
    }
    // At the limits everything still loads.
    EXPECT_EQ(configOf(R"({"num_decoder_layers": 12, "num_codebooks": 10, "max_cache_length": 65536, "num_heads": 32, "head_dim": 32})")
                  .numCodebooks,
              10);
}

TEST_F(ConstantsFolder, TextEosIdTakesTheFirstUsableKey) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {R"({"eos_token_id": 3, "text_eos_id": 5})", 3},
        {R"({"text_eos_id": 5})", 5},
        {R"({"eos_token_id": "x", "text_eos_id": 5})", 5},
        {R"({"eos_token_id": 2147483648, "text_eos_id": -7})", -7},
        {R"({"eos_token_id": 1.0, "text_eos_id": 9999999999})", 0},
        {R"({"other": 1})", 0},
        {R"([3])", 0},
        {"eos_token_id = 3", 0},
    };
    for (const auto& [json, id] : cases) {
        folder.write("tokenizer_metadata.json", json);
        EXPECT_EQ(Loader::loadTextEosId(folder.path()), id) << json;
    }
    std::filesystem::remove(folder / "tokenizer_metadata.json");
    EXPECT_EQ(Loader::loadTextEosId(folder.path()), 0);
    EXPECT_TRUE(log.stderrLines().empty());
}

TEST_F(ConstantsFolder, EmbeddingFilesAreRequiredInTheConfiguredShape) {
    folder.write("audio_embedding_1.npy", "garbage");
    EXPECT_EQ(loadFailure(), "Invalid .npy file at audio_embedding_1.npy: file too small");
    folder.write("speaker_0.npy", npy::float32({3, 2}, ramp(6, 0)));
    EXPECT_EQ(loadFailure(), "Invalid .npy file at speaker_0.npy: expected shape [2, 3], got [3, 2]");
    std::filesystem::remove(folder / "speaker_3.npy");
    EXPECT_EQ(loadFailure(), "Invalid .npy file at speaker_0.npy: expected shape [2, 3], got [3, 2]");
    folder.write("speaker_0.npy", npy::float32({2, 3}, ramp(6, 0)));
    EXPECT_EQ(loadFailure(), "Magpie model file not found: speaker_3.npy");

    // Without codebooks no audio file is read.
    folder.write("speaker_3.npy", npy::float32({2, 3}, ramp(6, 0)));
    folder.write("constants.json", R"({"d_model": 3, "num_codebooks": 0, "speaker_context_length": 2})");
    std::filesystem::remove(folder / "audio_embedding_0.npy");
    EXPECT_TRUE(Loader::load(folder.path()).audioEmbeddings.empty());
}

}  // namespace
