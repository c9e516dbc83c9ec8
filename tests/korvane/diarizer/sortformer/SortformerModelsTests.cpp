#include <gtest/gtest.h>

#include <filesystem>

#include "SortformerFixtures.h"
#include "korvane/ModelRegistry.h"
#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/diarizer/sortformer/SortformerFeatureLoader.h"
#include "korvane/shared/AudioMelSpectrogram.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

using namespace korvane;
namespace ml = platform::ml;
namespace fs = std::filesystem;
using sortformertest::outputFeature;
using testsupport::thrownError;

namespace {

const auto f32 = ml::MultiArrayDataType::float32;
const auto f16 = ml::MultiArrayDataType::float16;
const auto i32 = ml::MultiArrayDataType::int32;

std::vector<float> values(const ml::MultiArray& array) {
    std::vector<float> result(array.count());
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = static_cast<float>(array.value(i));
    return result;
}

ml::MultiArray filled(const ml::MultiArray::Shape& shape, ml::MultiArrayDataType type, float value) {
    ml::MultiArray array(shape, type);
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, value);
    return array;
}

using Outputs = std::map<std::string, ml::FeatureValue>;

// Runs one prediction on a model that answers with `outputs`.
SortformerModels::MainModelOutput runWith(const std::vector<ml::FeatureDescription>& declared, const Outputs& outputs,
                                          bool float16 = true) {
    auto model =
        sortformertest::scriptedModel(declared, [&](const ml::FeatureProvider&) { return ml::DictionaryFeatureProvider(outputs); });
    SortformerModels models(SortformerConfig::defaultConfig(), model, 0);
    models.setFloat16EmbeddingsAvailable(float16);
    return models.runMainModel({.chunkLength = 104}, SortformerConfig::defaultConfig());
}

std::vector<float> features(std::size_t frames) {
    const auto audio = sortformertest::tone(static_cast<double>(frames) * 0.01);
    auto result = SortformerFeatureLoader::makeMelSpectrogram()->computeFlatTransposed(audio);
    result.mel.resize(frames * 128);
    return result.mel;
}

}  // namespace

TEST(SortformerModels, InputsAreFilledFromTheStartAndZeroedBehind) {
    std::vector<std::map<std::string, std::vector<float>>> seen;
    auto model = sortformertest::scriptedModel(sortformertest::suffixedOutputs(), [&](const ml::FeatureProvider& in) {
        std::map<std::string, std::vector<float>> copy;
        for (const auto& name : in.featureNames()) copy[name] = values(in.multiArray(name));
        seen.push_back(copy);
        return sortformertest::constantOutputs(in, 0.5f);
    });
    const auto config = SortformerConfig::defaultConfig();
    SortformerModels models(config, model, 0);
    models.runMainModel({.chunk = std::vector<float>(104 * 128, 1.0f),
                         .chunkLength = 104,
                         .spkcache = std::vector<float>(5 * 512, 2.0f),
                         .spkcacheLength = 5},
                        config);
    SortformerModels copy = models;  // shares the inputs
    copy.runMainModel({.chunk = std::vector<float>(112 * 128, 1.0f),
                       .chunkLength = 112,
                       .spkcache = std::vector<float>(2 * 512, 3.0f),
                       .spkcacheLength = 2,
                       .fifo = std::vector<float>(50 * 512, 4.0f),
                       .fifoLength = 40},
                      config);
    ASSERT_EQ(seen.size(), 2u);

    const auto zerosAfter = [](const std::vector<float>& v, std::size_t n, float value) {
        return std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n), [&](float x) { return x == value; }) &&
               std::all_of(v.begin() + static_cast<std::ptrdiff_t>(n), v.end(), [](float x) { return x == 0; });
    };
    // A short first chunk is followed by zeros; an empty FIFO is all zeros with length 0.
    EXPECT_TRUE(zerosAfter(seen[0]["chunk"], 104 * 128, 1.0f));
    EXPECT_EQ(seen[0]["chunk_lengths"], std::vector<float>{104});
    EXPECT_TRUE(zerosAfter(seen[0]["fifo"], 0, 0.0f));
    EXPECT_EQ(seen[0]["fifo_lengths"], std::vector<float>{0});
    EXPECT_TRUE(zerosAfter(seen[0]["spkcache"], 5 * 512, 2.0f));
    EXPECT_EQ(seen[0]["spkcache_lengths"], std::vector<float>{5});
    // A shorter cache leaves nothing of the longer one behind; a longer FIFO is cut to the input.
    EXPECT_TRUE(zerosAfter(seen[1]["spkcache"], 2 * 512, 3.0f));
    EXPECT_TRUE(zerosAfter(seen[1]["fifo"], 40 * 512, 4.0f));
    EXPECT_EQ(seen[1]["chunk_lengths"], std::vector<float>{112});
}

TEST(SortformerModels, TinyProgramVariantsAgree) {
    const auto config = SortformerConfig::defaultConfig();
    const auto chunk = features(112);
    const std::vector<float> cache(3 * 512, -5.0f), fifo(2 * 512, -8.0f);
    const auto inputs = [&](std::int64_t chunkLength) {
        return SortformerModels::MainModelInputs{
            .chunk = chunk, .chunkLength = chunkLength, .spkcache = cache, .spkcacheLength = 3, .fifo = fifo, .fifoLength = 2};
    };
    const auto suffixed = sortformertest::tinyModels().runMainModel(inputs(112), config);
    EXPECT_EQ(suffixed.chunkLength, 14);
    EXPECT_EQ(suffixed.chunkEmbeddings.size(), 14u * 512);
    // Predictions for the valid cache and FIFO rows come first, then the 14 chunk frames.
    EXPECT_EQ(suffixed.predictions.size(), (3u + 2 + 14) * 4);

    const auto plain = sortformertest::tinyModels({.suffixedNames = false}).runMainModel(inputs(112), config);
    EXPECT_EQ(plain.predictions, suffixed.predictions);
    EXPECT_EQ(plain.chunkEmbeddings, suffixed.chunkEmbeddings);
    EXPECT_EQ(plain.chunkLength, 14);

    auto half = sortformertest::tinyModels({.halfEmbeddings = true});
    const auto widened = half.runMainModel(inputs(104), config);
    EXPECT_EQ(widened.chunkLength, 13);
    ASSERT_EQ(widened.chunkEmbeddings.size(), suffixed.chunkEmbeddings.size());
    for (std::size_t i = 0; i < 13 * 512; i += 97) {
        EXPECT_EQ(widened.chunkEmbeddings[i], platform::dsp::roundedToHalf(suffixed.chunkEmbeddings[i])) << i;
    }
    // Without the system's half-precision support those embeddings count as missing.
    half.setFloat16EmbeddingsAvailable(false);
    EXPECT_EQ(thrownError<SortformerError>([&] { half.runMainModel(inputs(112), config); }).description(),
              "Inference failed: Missing chunk_pre_encoder_embs_out");
}

TEST(SortformerModels, OutputFallbacksAndFailures) {
    const auto preds = filled({1, 13, 4}, f32, 0.25f);
    const auto embs = filled({1, 13, 512}, f32, 1.0f);
    const auto length = filled({1}, i32, 13);
    const auto declare = [](std::initializer_list<std::tuple<const char*, ml::MultiArrayDataType, std::size_t>> outputs) {
        std::vector<ml::FeatureDescription> result;
        for (const auto& [name, type, rank] : outputs) result.push_back(outputFeature(name, type, rank));
        return result;
    };
    const auto all = declare({{"speaker_preds_out", f32, 3},
                              {"speaker_preds", f32, 3},
                              {"chunk_pre_encoder_embs_out", f16, 3},
                              {"chunk_pre_encoder_embs", f32, 3},
                              {"chunk_pre_encoder_lengths_out", i32, 1},
                              {"chunk_pre_encoder_lengths", i32, 1}});
    const auto typed = declare({{"speaker_preds_out", i32, 3},
                                {"speaker_preds", f32, 3},
                                {"chunk_pre_encoder_embs_out", f32, 3},
                                {"chunk_pre_encoder_lengths_out", i32, 1},
                                {"chunk_pre_encoder_lengths", i32, 1}});

    // An empty or negative "_out" length falls back to the plain name; a predictions output of
    // another type is passed over; half-precision embeddings are widened.
    for (const float fallbackLength : {0.0f, -3.0f}) {
        const auto out = runWith(
            all, {{"speaker_preds", preds},
                  {"chunk_pre_encoder_embs_out", filled({1, 13, 512}, f16, 0.1f)},
                  {"chunk_pre_encoder_lengths_out", fallbackLength == 0 ? ml::MultiArray({0}, i32) : filled({1}, i32, fallbackLength)},
                  {"chunk_pre_encoder_lengths", filled({1}, i32, 12)}});
        EXPECT_EQ(out.chunkLength, 12);
        EXPECT_EQ(out.predictions, std::vector<float>(52, 0.25f));
        EXPECT_EQ(out.chunkEmbeddings.front(), platform::dsp::roundedToHalf(0.1f));
    }
    const auto typedOut = runWith(typed, {{"speaker_preds_out", filled({1, 13, 4}, i32, 1)},
                                          {"speaker_preds", preds},
                                          {"chunk_pre_encoder_embs_out", embs},
                                          {"chunk_pre_encoder_lengths_out", length}});
    EXPECT_EQ(typedOut.predictions, std::vector<float>(52, 0.25f));

    // Outputs are read in logical order whatever their strides.
    ml::MultiArray padded({1, 2, 4}, f32, {16, 8, 1});
    for (std::size_t i = 0; i < 8; ++i) padded.setValue(i, static_cast<double>(i));
    const auto strided =
        runWith(all, {{"speaker_preds_out", padded}, {"chunk_pre_encoder_embs", embs}, {"chunk_pre_encoder_lengths", length}});
    EXPECT_EQ(strided.predictions, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));

    struct Case {
        Outputs outputs;
        const char* text;
    };
    const Case failures[] = {
        {{{"chunk_pre_encoder_embs", embs}, {"chunk_pre_encoder_lengths", length}},
         "Inference failed: Missing speaker_preds or speaker_preds_out"},
        {{{"speaker_preds", preds}, {"chunk_pre_encoder_embs", embs}, {"chunk_pre_encoder_lengths_out", filled({1}, i32, -1)}},
         "Inference failed: Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out"},
        {{{"speaker_preds", preds}, {"chunk_pre_encoder_lengths", length}}, "Inference failed: Missing chunk_pre_encoder_embs_out"},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(thrownError<SortformerError>([&] { runWith(all, c.outputs); }).description(), c.text);
    }
    // Prediction errors pass through unchanged.
    auto broken = sortformertest::scriptedModel(
        all, [](const ml::FeatureProvider&) -> ml::DictionaryFeatureProvider { throw ml::ModelError::invalidOutput("boom"); });
    SortformerModels models(SortformerConfig::defaultConfig(), broken, 0);
    EXPECT_THROW(models.runMainModel({}, SortformerConfig::defaultConfig()), ml::ModelError);
}

TEST(SortformerModels, DefaultConfigurationFollowsCI) {
    testsupport::ScopedEnvironment environment;
    environment.set("CI", "1");
    EXPECT_EQ(SortformerModels::defaultConfiguration().computeUnits, ml::ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(SortformerModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
    environment.unset("CI");
    EXPECT_EQ(SortformerModels::defaultConfiguration().computeUnits, ml::ComputeUnits::all);
}

class SortformerHubTest : public ::testing::Test {
protected:
    SortformerHubTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        ModelRegistry::setBaseURL(hub.baseURL());
        sortformertest::sortformerProgram().writeTo(source.path());
        hub.addFolder(repository, source.path());
    }

    const std::string repository = "Tessaly/diar-streaming-sortformer-coreml";
    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory source;
    testsupport::TemporaryDirectory cache;
};

TEST_F(SortformerHubTest, LoadsTheVariantsBundleIntoItsFolder) {
    testsupport::CapturingLog log;
    std::vector<double> progress;
    const auto models = SortformerModels::loadFromHuggingFace(SortformerConfig::defaultConfig(), cache.path(), ml::ComputeUnits::cpuOnly,
                                                              [&](const auto& p) { progress.push_back(p.fractionCompleted); });
    ASSERT_TRUE(models.mainModel());
    EXPECT_EQ(models.mainModel()->configuration().computeUnits, ml::ComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(cache / "sortformer/Sortformer_v2.1.mlmodelc/model.mil"));
    EXPECT_GE(models.compilationDuration(), 0.0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(log.contains("Loading Sortformer models from HuggingFace..."));
    EXPECT_TRUE(log.contains("Downloading Sortformer models from HuggingFace from bundle: Sortformer_v2.1.mlmodelc..."));
    EXPECT_TRUE(log.contains("Sortformer models loaded from HuggingFace in "));
    const auto out = models.runMainModel({.chunk = features(104), .chunkLength = 104}, SortformerConfig::defaultConfig());
    EXPECT_EQ(out.chunkLength, 13);
}

TEST_F(SortformerHubTest, RefusesAConfigurationWithoutAVariantBeforeFetching) {
    const auto error = thrownError<SortformerError>([&] { SortformerModels::loadFromHuggingFace(SortformerConfig(), cache.path()); });
    EXPECT_EQ(error.description(), "Failed to load Sortformer model: Unsupported Sortformer configuration");
    EXPECT_TRUE(hub.requests().empty());
    // Another variant's bundle is not on the hub: the download fails, once retried.
    EXPECT_ANY_THROW(SortformerModels::loadFromHuggingFace(SortformerConfig::balancedV2(), cache.path()));
}

TEST(SortformerModelsLocal, CompilesAPackage) {
    testsupport::TemporaryDirectory folder;
    const auto package = sortformertest::sortformerProgram().writePackageTo(folder.path());
    testsupport::CapturingLog log;
    const auto models = SortformerModels::load(SortformerConfig::defaultConfig(), package);
    EXPECT_EQ(models.mainModel()->configuration().computeUnits, ml::ComputeUnits::all);
    for (const char* line : {"Loading Sortformer models from local paths (combined pipeline mode)", "Compiling main model...",
                             "Loaded main Sortformer model", "Models loaded in "}) {
        EXPECT_TRUE(log.contains(line)) << line;
    }
    EXPECT_ANY_THROW(SortformerModels::load(SortformerConfig::defaultConfig(), folder / "missing.mlpackage"));
}
