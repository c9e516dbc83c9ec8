// The step model: loading from a folder and from the hub's cache, and one step with its output
// backings writing the next state in place.
#include <gtest/gtest.h>

#include "LSEENDFixtures.h"
#include "korvane/ModelNames.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/diarizer/lseend/LSEENDInput.h"
#include "korvane/diarizer/lseend/LSEENDModel.h"
#include "support/ThrownError.h"
#include "support/hub/HubSandbox.h"

using namespace korvane;
using lseendtest::values;
namespace ml = platform::ml;

namespace {

constexpr auto variant = ModelNames::LSEEND::Variant::dihard3;
constexpr auto step = ModelNames::LSEEND::StepSize::step100ms;

// A window whose every value is `level`, with the stream's first mask.
void load(LSEENDInput& input, float level, std::int64_t warmup) {
    const auto m = lseendtest::metadata();
    std::vector<float> window(static_cast<std::size_t>(m.melFrames() * m.nMels), level);
    std::vector<float> mask(10, 1.0f);
    input.loadInputs(window, mask, warmup);
}

}  // namespace

TEST(LSEENDModel, StepWritesTheStateInPlaceAndDropsWarmupFrames) {
    const auto model = lseendtest::tinyModel();
    LSEENDInput input(model->metadata());
    const auto encScale = input.state().encRetScale;
    EXPECT_FALSE(input.featureValue("probs"));
    EXPECT_EQ(input.featureNames().size(), 8u);

    // All frames warm-up: nothing comes back, yet the state has advanced.
    load(input, 1.0f, 10);
    EXPECT_TRUE(model->predict(input).empty());
    EXPECT_TRUE(input.state().encRetScale.isSameObject(encScale));
    EXPECT_EQ(encScale.value(0), 1.0);
    EXPECT_EQ(input.state().decRetScale.value(0), 10.0);  // the mask's sum
    EXPECT_EQ(input.state().encRetKv.value(0), 1.0);

    // Three warm-up frames: 7 frames of 3 columns, the first being output frame 3, column 0.
    load(input, 1.0f, 3);
    const auto probabilities = model->predict(input);
    ASSERT_EQ(probabilities.size(), 21u);
    const auto all = values(input.outputProbs());
    EXPECT_EQ(probabilities[0], all[9]);
    EXPECT_EQ(probabilities[20], all[29]);
    EXPECT_FLOAT_EQ(probabilities[2], 0.01f);  // the state had been through one step
    EXPECT_EQ(encScale.value(0), 2.0);

    // A replacement state receives the next one; the old arrays stay as they were.
    LSEENDState replacement(model->metadata());
    replacement.encRetScale.setValue(0, 40.0);
    const auto replacementScale = replacement.encRetScale;
    input.setState(std::move(replacement));
    load(input, 1.0f, 0);
    EXPECT_FLOAT_EQ(model->predict(input)[2], 0.4f);
    EXPECT_EQ(replacementScale.value(0), 41.0);
    EXPECT_EQ(encScale.value(0), 2.0);

    input.resetState();
    EXPECT_EQ(replacementScale.value(0), 0.0);
}

TEST(LSEENDModel, InputLengthsAreChecked) {
    LSEENDInput input(lseendtest::metadata());
    const std::vector<float> window(105 * 24, 0.5f), shortWindow(10), mask{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}, shortMask(9, 1.0f);
    input.loadInputs(window, mask, std::nullopt);
    EXPECT_EQ(input.warmupFrames(), 3);

    auto error = testsupport::thrownError<LSEENDError>([&] { input.loadInputs(window, shortMask, 0); });
    EXPECT_EQ(error.description(), "Input size mismatch: new=9 expected=10");
    // The mask is checked and copied first: a bad window leaves the new mask in place.
    const std::vector<float> ones(10, 1.0f);
    error = testsupport::thrownError<LSEENDError>([&] { input.loadInputs(shortWindow, ones, 0); });
    EXPECT_EQ(error.description(), "Input size mismatch: new=10 expected=2520");
    EXPECT_EQ(values(input.decoderMask()), ones);
    EXPECT_EQ(input.warmupFrames(), 3);
}

TEST(LSEENDModel, ProbabilitiesNeedAnInnermostStrideOfOne) {
    // Frames 2 and 3 of a [1, 4, 2] array stored with a row stride of 5.
    const auto padded = ml::MultiArray({1, 4, 2}, ml::MultiArrayDataType::float32, {20, 5, 1});
    for (std::size_t i = 0; i < 8; ++i) padded.data<float>()[padded.elementOffset(i)] = static_cast<float>(i);
    EXPECT_EQ(LSEENDModel::validProbabilities(padded, 2, 4, 2), (std::vector<float>{4, 5, 6, 7}));

    const auto transposed = ml::MultiArray({1, 4, 2}, ml::MultiArrayDataType::float32, {8, 1, 4});
    const auto error = testsupport::thrownError<LSEENDError>([&] { LSEENDModel::validProbabilities(transposed, 0, 4, 2); });
    EXPECT_EQ(error.kind(), LSEENDError::Kind::inferenceFailed);
    EXPECT_EQ(error.description(), "Probs innermost stride must be 1. CoreML model produced strides: [8, 1, 4].");
}

TEST(LSEENDModel, MetadataWithoutConfigIsRefused) {
    testsupport::TemporaryDirectory folder("ravik-lseend");
    auto bundle = lseendtest::stepProgram(3, "no_config");
    bundle.rawMetadata(R"({"userDefinedMetadata": {"other": "{}"}})");
    const auto error = testsupport::thrownError<LSEENDError>([&] { LSEENDModel(bundle.writeTo(folder.path()), ml::ComputeUnits::all); });
    EXPECT_EQ(error.description(), "No `config` found in model metadata");

    auto hostile = lseendtest::stepProgram(3, "hostile");
    auto json = lseendtest::metadata();
    json.maxSpeakers = 0;
    hostile.userMetadata("config", json.encode());
    const auto refused = testsupport::thrownError<LSEENDError>([&] { LSEENDModel(hostile.writeTo(folder.path()), ml::ComputeUnits::all); });
    EXPECT_EQ(refused.description(), "Invalid LS-EEND model metadata: max_speakers = 0 is not positive");

    const auto none = testsupport::thrownError<LSEENDError>([] { LSEENDModel(std::shared_ptr<const ml::Model>()); });
    EXPECT_EQ(none.description(), "No model was given: load one before building an LS-EEND model");
}

TEST(LSEENDModel, LoadsFromTheCacheOrDownloadsTheStepFolderOnce) {
    testsupport::HubSandbox sandbox;
    const std::string repository = "Tessaly/ls-eend-coreml";
    testsupport::TemporaryDirectory published("ravik-lseend-hub");
    lseendtest::stepProgram(3, "ls_eend_dih3_100ms").writeTo(published.path());
    sandbox.hub.addFolder(repository, published.path(), "optimized/dih3/100ms");
    const auto cache = sandbox.cache.path();
    const auto expected = cache / "ls-eend/dih3/optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc";

    auto model = LSEENDModel::loadFromHuggingFace(variant, step, cache, ml::ComputeUnits::cpuOnly);
    EXPECT_EQ(model->metadata(), lseendtest::metadata());
    EXPECT_TRUE(std::filesystem::exists(expected / "coremldata.bin"));
    EXPECT_TRUE(sandbox.logged("Models not found in cache at " + expected.string() +
                               "; downloading optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc\u2026"));
    const auto fetched = sandbox.fileRequests(repository).size();
    EXPECT_GT(fetched, 0u);

    // Cached: no request, no line.
    sandbox.log.clear();
    LSEENDModel::loadFromHuggingFace(variant, step, cache, ml::ComputeUnits::cpuOnly);
    EXPECT_EQ(sandbox.fileRequests(repository).size(), fetched);
    EXPECT_FALSE(sandbox.logged("Models not found in cache at " + expected.string() +
                                "; downloading optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc\u2026"));

    // A folder that is there but does not load is an error; nothing is fetched again.
    std::filesystem::remove(expected / "model.mil");
    EXPECT_THROW(LSEENDModel::loadFromHuggingFace(variant, step, cache, ml::ComputeUnits::cpuOnly), platform::Error);
    EXPECT_EQ(sandbox.fileRequests(repository).size(), fetched);

    // A hub folder without the model leaves it missing after the download.
    sandbox.hub.addDirectory(repository, "optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc");
    const auto error = testsupport::thrownError<LSEENDError>(
        [&] { LSEENDModel::loadFromHuggingFace(ModelNames::LSEEND::Variant::ami, step, cache, ml::ComputeUnits::cpuOnly); });
    EXPECT_EQ(error.description(), "HF download completed but mlmodelc missing at " +
                                       (cache / "ls-eend/ami/optimized/ami/100ms/ls_eend_ami_100ms.mlmodelc").string() +
                                       ". Expected HF path: 100ms/ls_eend_ami_100ms.mlmodelc");
}
