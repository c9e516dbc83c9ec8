#include <gtest/gtest.h>

#include "Supertonic3Fixture.h"
#include "korvane/Repo.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"
#include "support/ThrownError.h"
#include "support/hub/HubSandbox.h"

using korvane::Supertonic3Config;
using korvane::Supertonic3Error;
using korvane::Supertonic3ModelStore;
namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace {

const std::string repository = korvane::remotePath(korvane::Repo::supertonic3);
const std::vector<std::string> bundles = {"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "VectorEstimator.mlmodelc",
                                          "Vocoder.mlmodelc"};

class Supertonic3StoreTest : public ::testing::Test, protected testsupport::HubSandbox {
protected:
    Supertonic3StoreTest() {
        for (const auto& bundle : bundles) hub.addFile(repository, bundle + "/coremldata.bin", "header");
        hub.addFile(repository, "tts.json", Supertonic3Config{{24000, 256}, {4, 32}}.encode());
        // Of the size of the one writeRepository writes, so that a cached copy counts as present.
        hub.addFile(repository, "unicode_indexer.json", "[0, 1, 3]");
    }

    std::unique_ptr<Supertonic3ModelStore> store(std::optional<fs::path> root) const {
        auto dependencies = stages.dependencies();
        dependencies.now = [] { return std::chrono::steady_clock::time_point{}; };
        return std::make_unique<Supertonic3ModelStore>(std::move(root), ml::ComputeUnits::cpuAndGPU, dependencies);
    }

    fs::path repoFolder() const { return cache / "supertonic-3"; }

    supertonic3tests::FakeStages stages;
};

TEST_F(Supertonic3StoreTest, UsesTheCachedRepositoryUnderTheExplicitRoot) {
    // Empty entries count: their contents are not examined.
    supertonic3tests::writeRepository(repoFolder());
    auto loaded = store(cache.path());
    loaded->loadIfNeeded();
    EXPECT_TRUE(fileRequests(repository).empty());
    EXPECT_EQ(loaded->repoDir(), repoFolder());
    EXPECT_EQ(loaded->unicodeIndexerURL(), repoFolder() / "unicode_indexer.json");
    EXPECT_EQ(loaded->config(), Supertonic3Config::defaults());
    EXPECT_NE(loaded->vocoder(), nullptr);
    for (const std::string& line : {"Supertonic-3 assets found in cache at " + repoFolder().string(),
                                    "Loading Supertonic-3 CoreML models from " + repoFolder().string() + "\u2026",
                                    std::string("Loaded Vocoder.mlmodelc"), std::string("Supertonic-3 models loaded in 0.00s")})
        EXPECT_TRUE(logged(line)) << line;

    // The repository folder sits inside the root, never the root itself.
    supertonic3tests::writeRepository(cache.path());
    EXPECT_TRUE(fs::exists(cache / "supertonic-3"));
}

TEST_F(Supertonic3StoreTest, AMissingEntryDownloadsTheWholeRepository) {
    supertonic3tests::writeRepository(repoFolder());
    fs::remove(repoFolder() / "tts.json");
    auto loaded = store(cache.path());
    loaded->loadIfNeeded();
    auto requested = fileRequests(repository);
    std::sort(requested.begin(), requested.end());
    // The whole repository is fetched; only files already there at their listed size (the
    // indexer) are kept.
    EXPECT_EQ(requested,
              (std::vector<std::string>{"DurationPredictor.mlmodelc/coremldata.bin", "TextEncoder.mlmodelc/coremldata.bin",
                                        "VectorEstimator.mlmodelc/coremldata.bin", "Vocoder.mlmodelc/coremldata.bin", "tts.json"}));
    EXPECT_EQ(loaded->config(), (Supertonic3Config{{24000, 256}, {4, 32}}));
    EXPECT_TRUE(logged("Downloading Supertonic-3 CoreML assets from HuggingFace\u2026"));

    // The default root is ~/.cache/korvane/Models.
    auto fresh = store(std::nullopt);
    fresh->loadIfNeeded();
    EXPECT_EQ(fresh->repoDir(), home / ".cache/korvane/Models/supertonic-3");
    EXPECT_EQ(fileRequests(repository).size(), 5u + bundles.size() + 2u);
}

TEST_F(Supertonic3StoreTest, AFailedDownloadIsReported) {
    hub.addFault(testsupport::LoopbackHub::listingPath(repository), testsupport::HubFault::reply(404));
    const auto error = testsupport::thrownError<Supertonic3Error>([&] { store(cache.path())->loadIfNeeded(); });
    EXPECT_EQ(error.kind(), Supertonic3Error::Kind::downloadFailed);
}

TEST_F(Supertonic3StoreTest, AnUndecodableConfigurationKeepsTheDefaults) {
    const std::string withoutLatentDim = R"({"ae": {"sample_rate": 24000, "base_chunk_size": 256}, "ttl": {"chunk_compress_factor": 4}})";
    supertonic3tests::writeRepository(repoFolder(), "[]", &withoutLatentDim);
    auto loaded = store(cache.path());
    loaded->loadIfNeeded();
    EXPECT_EQ(loaded->config(), Supertonic3Config::defaults());
    EXPECT_TRUE(log.contains("Failed to decode tts.json ("));
    EXPECT_TRUE(log.contains("); using compile-time defaults"));
}

TEST_F(Supertonic3StoreTest, AMissingOrBrokenModelKeepsWhatLoadedBeforeIt) {
    supertonic3tests::writeRepository(repoFolder());
    fs::remove(repoFolder() / "Vocoder.mlmodelc");
    auto partial = std::make_unique<Supertonic3ModelStore>(cache.path(), ml::ComputeUnits::all, stages.dependencies(repoFolder()));
    const auto missing = testsupport::thrownError<Supertonic3Error>([&] { partial->loadIfNeeded(); });
    EXPECT_EQ(missing.description(), "Supertonic3 model file not found: Vocoder.mlmodelc");
    EXPECT_NE(partial->textEncoder(), nullptr);
    EXPECT_NE(partial->vectorEstimator(), nullptr);
    EXPECT_EQ(testsupport::thrownError<Supertonic3Error>([&] { partial->vocoder(); }).kind(), Supertonic3Error::Kind::notInitialized);
    partial->loadIfNeeded();  // the text encoder is there: nothing more happens
    EXPECT_EQ(stages.recorded().loads, 3);

    supertonic3tests::writeRepository(repoFolder());
    auto dependencies = stages.dependencies(repoFolder());
    dependencies.loadModel = [](const fs::path& bundle, const ml::ModelConfiguration& configuration) -> Supertonic3ModelStore::Model {
        EXPECT_EQ(configuration.computeUnits, ml::ComputeUnits::cpuOnly);
        return ml::Model::load(bundle, configuration);
    };
    Supertonic3ModelStore broken(cache.path(), ml::ComputeUnits::cpuOnly, dependencies);
    const auto corrupted = testsupport::thrownError<Supertonic3Error>([&] { broken.loadIfNeeded(); });
    EXPECT_EQ(corrupted.kind(), Supertonic3Error::Kind::corruptedModel);
    EXPECT_EQ(corrupted.detail(), "TextEncoder.mlmodelc");
    EXPECT_FALSE(corrupted.underlying().empty());
}

TEST_F(Supertonic3StoreTest, UnloadDropsTheModelsButKeepsTheConfiguration) {
    const std::string custom = Supertonic3Config{{24000, 256}, {4, 32}}.encode();
    supertonic3tests::writeRepository(repoFolder(), "[]", &custom);
    auto loaded = store(cache.path());
    EXPECT_EQ(testsupport::thrownError<Supertonic3Error>([&] { loaded->repoDir(); }).kind(), Supertonic3Error::Kind::notInitialized);
    loaded->loadIfNeeded();
    loaded->unload();
    for (const auto& accessor : std::vector<std::function<void()>>{[&] { loaded->textEncoder(); }, [&] { loaded->durationPredictor(); },
                                                                   [&] { loaded->vectorEstimator(); }, [&] { loaded->vocoder(); }})
        EXPECT_EQ(testsupport::thrownError<Supertonic3Error>(accessor).kind(), Supertonic3Error::Kind::notInitialized);
    EXPECT_EQ(loaded->config().ae.sampleRate, 24000);
    EXPECT_EQ(loaded->repoDir(), repoFolder());
    loaded->loadIfNeeded();
    EXPECT_NE(loaded->textEncoder(), nullptr);
    EXPECT_EQ(stages.recorded().loads, 8);
}

}  // namespace
