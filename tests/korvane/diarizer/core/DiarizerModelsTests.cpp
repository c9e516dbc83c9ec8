#include <gtest/gtest.h>

#include <fstream>

#include "korvane/ModelRegistry.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/diarizer/core/DiarizerModels.h"
#include "platform/ml/Model.h"
#include "platform/ml/ModelError.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/diarization/DiarizationPrograms.h"
#include "support/hub/LoopbackHub.h"

using namespace korvane;
using platform::ml::ComputeUnits;
namespace fs = std::filesystem;
namespace diarization = testsupport::diarization;

namespace {
const std::string repository = "Tessaly/speaker-diarization-coreml";
}

class DiarizerModelsTest : public ::testing::Test {
protected:
    DiarizerModelsTest() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        ModelRegistry::setBaseURL(hub.baseURL());
        hub.addFolder(repository, diarization::writeDiarizerRepository(source.path()));
    }

    std::size_t fileRequests() const {
        std::size_t count = 0;
        for (const auto& request : hub.requests()) count += request.path.find("/resolve/") != std::string::npos;
        return count;
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory source;
    testsupport::TemporaryDirectory cache;
};

TEST_F(DiarizerModelsTest, ConfigurationFollowsCI) {
    environment.set("CI", "");
    EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(DiarizerModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
    environment.unset("CI");
    EXPECT_EQ(DiarizerModels::defaultConfiguration().computeUnits, ComputeUnits::all);
    EXPECT_EQ(DiarizerModels::requiredModelNames(), (std::set<std::string>{"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}));
}

TEST_F(DiarizerModelsTest, DownloadsIntoTheDefaultFolderOnceThenLoadsLocally) {
    environment.set("XDG_DATA_HOME", cache.path().string());
    EXPECT_EQ(DiarizerModels::defaultModelsDirectory(), cache / "Korvane/Models/speaker-diarization");
    auto models = DiarizerModels::download();
    ASSERT_TRUE(models.segmentationModel && models.embeddingModel);
    EXPECT_GE(models.compilationDuration, 0.0);
    EXPECT_TRUE(fs::exists(cache / "Korvane/Models/speaker-diarization/wespeaker_v2.mlmodelc/model.mil"));
    EXPECT_EQ(models.embeddingModel->description().outputs.at(0).name, "embedding");

    const auto requests = fileRequests();
    platform::ml::ModelConfiguration cpu;
    cpu.computeUnits = ComputeUnits::cpuOnly;
    auto again = DiarizerModels::load(std::nullopt, cpu);
    EXPECT_EQ(fileRequests(), requests);
    EXPECT_EQ(again.segmentationModel->configuration().computeUnits, ComputeUnits::cpuOnly);
}

TEST_F(DiarizerModelsTest, CorruptCacheIsDeletedAndDownloadedAgain) {
    const fs::path folder = cache / "speaker-diarization";
    fs::create_directories(folder / "pyannote_segmentation.mlmodelc");
    fs::create_directories(folder / "wespeaker_v2.mlmodelc");
    for (const char* bundle : {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}) {
        std::ofstream(folder / bundle / "coremldata.bin") << "x";
        std::ofstream(folder / bundle / "model.mil") << "not a program";
    }
    testsupport::CapturingLog log;
    auto models = DiarizerModels::downloadIfNeeded(folder);
    EXPECT_TRUE(models.segmentationModel && models.embeddingModel);
    EXPECT_TRUE(log.contains("First load failed: "));
    EXPECT_TRUE(log.contains("Deleting cache and re-downloading\u2026"));
    EXPECT_TRUE(log.contains("Successfully deleted corrupted cache at " + folder.string()));
    EXPECT_GT(fileRequests(), 0u);
}

TEST_F(DiarizerModelsTest, MissingBundleOnTheHubFailsAfterOneRetry) {
    hub.removeFile(repository, "wespeaker_v2.mlmodelc/model.mil");
    hub.removeFile(repository, "wespeaker_v2.mlmodelc/coremldata.bin");
    testsupport::CapturingLog log;
    EXPECT_ANY_THROW(DiarizerModels::download(cache / "speaker-diarization"));
    EXPECT_TRUE(log.contains("First load failed: "));
    EXPECT_FALSE(log.contains("Failed to delete cache: "));
}

TEST_F(DiarizerModelsTest, LocalBundles) {
    testsupport::CapturingLog log;
    auto models = DiarizerModels::load(source / "pyannote_segmentation.mlmodelc", source / "wespeaker_v2.mlmodelc");
    EXPECT_TRUE(log.contains("Loading predownloaded models"));
    EXPECT_EQ(models.segmentationModel->description().outputs.at(0).name, "segments");
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_THROW(DiarizerModels::load(source / "pyannote_segmentation.mlmodelc", source / "missing.mlmodelc"), platform::ml::ModelError);
}
