#include <gtest/gtest.h>

#include "CohereFixture.h"
#include "korvane/asr/cohere/CohereAsrError.h"
#include "korvane/shared/DecodingError.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "platform/sys/Error.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ml/TinyBundle.h"

using korvane::CohereAsrError;
using korvane::CoherePipeline;
using Variant = CoherePipeline::DecoderVariant;
namespace fs = std::filesystem;

namespace {

CoherePipeline::LoadedModels load(const fs::path& encoders, const fs::path& decoders, const fs::path& vocabularies, Variant variant) {
    return CoherePipeline::loadModels(encoders, decoders, vocabularies, variant, platform::ml::ComputeUnits::cpuOnly);
}

template <typename Error>
std::string loadError(const fs::path& encoders, const fs::path& decoders, const fs::path& vocabularies, Variant variant) {
    try {
        load(encoders, decoders, vocabularies, variant);
    } catch (const Error& e) {
        return e.description();
    }
    return "no error";
}

std::string vocabularyError(const std::string& json) {
    try {
        CoherePipeline::parseVocabulary(json);
    } catch (const CohereAsrError& e) {
        return e.description();
    } catch (const korvane::DecodingError& e) {
        return "DecodingError: " + e.description();
    }
    return "no error";
}

}  // namespace

TEST(CohereLoading, FromTheDownloadedRepositoryAndOtherFolders) {
    const auto& folders = coheretest::folders();
    // The download holds the catalogue's required files.
    for (const char* file :
         {"cohere_encoder.mlmodelc/coremldata.bin", "cohere_decoder_cache_external_v2.mlmodelc/model.mil", "vocab.json"}) {
        EXPECT_TRUE(fs::exists(folders.downloaded / file)) << file;
    }
    testsupport::CapturingLog log;
    const auto models = load(folders.downloaded, folders.downloaded, folders.downloaded, Variant::v2);
    EXPECT_EQ(models.decoderVariant, Variant::v2);
    EXPECT_EQ(models.vocabulary.size(), coheretest::pieces().size());
    EXPECT_EQ(models.vocabulary.at(20), "\u2581Caf");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Loading encoder from " + (folders.downloaded / "cohere_encoder.mlmodelc").string(),
                                  "Loading decoder from " + (folders.downloaded / "cohere_decoder_cache_external_v2.mlmodelc").string(),
                                  "Loaded vocabulary with " + std::to_string(coheretest::pieces().size()) + " tokens"}));
    EXPECT_EQ(log.entries().front().category, "CoherePipeline");

    // A folder with only the first decoder loads it as v1, and has no v2.
    EXPECT_EQ(load(folders.downloaded, folders.fp16V1, folders.downloaded, Variant::v1).decoderVariant, Variant::v1);
    EXPECT_EQ(loadError<CohereAsrError>(folders.downloaded, folders.fp16V1, folders.downloaded, Variant::v2),
              "Model not found: Decoder not found at " + (folders.fp16V1 / "cohere_decoder_cache_external_v2.mlmodelc").string() +
                  " (variant: v2).");
    EXPECT_EQ(loadError<CohereAsrError>(folders.downloaded, folders.downloaded, folders.downloaded, Variant::v1),
              "Model not found: Decoder not found at " + (folders.downloaded / "cohere_decoder_cache_external.mlmodelc").string() +
                  " (variant: v1).");
}

TEST(CohereLoading, FailuresPassThroughOrNameTheFault) {
    const auto& folders = coheretest::folders();
    testsupport::TemporaryDirectory dir;
    testsupport::CapturingLog log;
    // A decoder that keeps no cache outside.
    testsupport::TinyBundle plain("cohere_decoder_cache_external_v2");
    plain.main("tensor<int32, [1, 1]> input_id", "tensor<int32, [1, 1]> logits = identity(x = input_id);", "logits");
    plain.writeTo(dir / "plain");
    EXPECT_EQ(loadError<CohereAsrError>(folders.downloaded, dir / "plain", folders.downloaded, Variant::v2),
              "Decoding failed: Decoder at " + (dir / "plain" / "cohere_decoder_cache_external_v2.mlmodelc").string() +
                  " is not cache-external (missing k_cache_0).");
    // No encoder; no vocabulary; a vocabulary that is not JSON.
    EXPECT_NE(loadError<platform::ml::ModelError>(dir.path(), folders.downloaded, folders.downloaded, Variant::v2), "no error");
    EXPECT_NE(loadError<platform::Error>(folders.downloaded, folders.downloaded, dir.path(), Variant::v2), "no error");
    dir.write("broken/vocab.json", "{\"1\": ");
    EXPECT_EQ(loadError<korvane::DecodingError>(folders.downloaded, folders.downloaded, dir / "broken", Variant::v2),
              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
}

TEST(CohereLoading, Vocabulary) {
    testsupport::TemporaryDirectory dir;
    dir.write("vocab.json", R"({"5": "a", "x": "b", "+7": "c", "-1": "d"})");
    testsupport::CapturingLog log;
    const auto& folders = coheretest::folders();
    const auto models = load(folders.downloaded, folders.downloaded, dir.path(), Variant::v2);
    EXPECT_EQ(models.vocabulary, (CoherePipeline::Vocabulary{{5, "a"}, {7, "c"}, {-1, "d"}}));
    EXPECT_TRUE(log.contains("Loaded vocabulary with 3 tokens"));

    EXPECT_EQ(CoherePipeline::parseVocabulary("{}"), CoherePipeline::Vocabulary{});
    EXPECT_EQ(
        CoherePipeline::parseVocabulary(R"({"9223372036854775807": "big", "9223372036854775808": "too big", " 1": "space", "1.0": "f"})"),
        (CoherePipeline::Vocabulary{{9223372036854775807, "big"}}));
    for (const char* json : {"[\"a\", \"b\"]", R"({"1": 5})", R"({"1": "a", "2": null})", R"({"1": ["a"]})", "\"text\"", "3"}) {
        EXPECT_EQ(vocabularyError(json), "Model not found: Invalid vocab.json format") << json;
    }
    for (const char* json : {"", "{", "{\"1\": \"a\",}", "{\"1\": \"\xff\"}"}) {
        EXPECT_EQ(vocabularyError(json), "DecodingError: The data couldn\u2019t be read because it isn\u2019t in the correct format.")
            << json;
    }
}
