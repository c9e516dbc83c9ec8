#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "HubFixture.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/ml/Model.h"
#include "platform/sys/StandardPaths.h"
#include "support/ml/TinyBundle.h"

using namespace hubtests;
using korvane::DownloadUtils;
using korvane::Repo;
using platform::ml::ComputeUnits;
using testsupport::HubFault;
using testsupport::LoopbackHub;
namespace fs = std::filesystem;

namespace {

// Required: G2PEncoder.mlmodelc, G2PDecoder.mlmodelc, g2p_vocab.json.
const std::string kokoro = "Tessaly/kokoro-82m-coreml";
const std::vector<std::string> bundles = {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"};

testsupport::TinyBundle doubler(const std::string& name) {
    testsupport::TinyBundle bundle(name);
    bundle.main("tensor<fp32, [1, 4]> x", R"(        tensor<fp32, [1, 4]> y = add(x = x, y = x)[name = string("y")];)", "y");
    return bundle;
}

std::int64_t errorCode(const std::function<void()>& call, std::string* description = nullptr, fs::path* path = nullptr) {
    try {
        call();
    } catch (const platform::SystemError& error) {
        if (description) *description = error.description();
        if (path && error.path()) *path = *error.path();
        return error.code();
    }
    return 0;
}

}  // namespace

class ModelLoading : public HubTest {
protected:
    ModelLoading() {
        // The hub's copy of the repository, built from a folder of tiny bundles.
        testsupport::TemporaryDirectory source;
        doubler("G2PEncoder").writeTo(source.path());
        doubler("G2PDecoder").writeTo(source.path());
        source.write("g2p_vocab.json", R"({"a":0})");
        hub.addFolder(kokoro, source.path());
    }

    DownloadUtils::LoadedModels load(const std::vector<std::string>& names = bundles, std::stop_token stop = {}) {
        return DownloadUtils::loadModels(Repo::kokoro, names, cache.path(), ComputeUnits::cpuAndNeuralEngine,
                                         {.progressHandler = recorder()}, stop);
    }

    fs::path repoFolder() const { return cache / "kokoro"; }
};

TEST_F(ModelLoading, DownloadsOnceThenLoadsFromTheCacheWithoutAnyRequest) {
    auto models = load();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models.at("G2PEncoder.mlmodelc")->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(models.at("G2PDecoder.mlmodelc")->configuration().allowLowPrecisionAccumulationOnGPU);
    EXPECT_TRUE(logged("Models not found in cache at " + repoFolder().string()));
    EXPECT_EQ(progress.front(), (Progress{0.0, Phase::listing()}));
    std::vector<Progress> tail(progress.end() - 3, progress.end());
    EXPECT_EQ(tail, (std::vector<Progress>{{0.5, Phase::compiling("G2PEncoder.mlmodelc")},
                                           {0.75, Phase::compiling("G2PDecoder.mlmodelc")},
                                           {1.0, Phase::compiling("")}}));
    auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) {
                                return std::regex_match(m, std::regex(R"(Compiled model G2P(En|De)coder\.mlmodelc in \d+\.\d\d ms :: .+)"));
                            }),
              2);

    hub.clearRequests();
    progress.clear();
    log.clear();
    models = load({"G2PDecoder.mlmodelc", "G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"});
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(models.size(), 2u);
    EXPECT_TRUE(logged("Found kokoro locally, no download needed"));
    EXPECT_EQ(progress, (std::vector<Progress>{{0.5, Phase::downloading(0, 0)},
                                               {0.5, Phase::compiling("G2PDecoder.mlmodelc")},
                                               {0.5 + 0.5 / 3, Phase::compiling("G2PEncoder.mlmodelc")},
                                               {0.5 + 1.0 / 3, Phase::compiling("G2PDecoder.mlmodelc")},
                                               {1.0, Phase::compiling("")}}));

    progress.clear();
    EXPECT_TRUE(load({}).empty());
    EXPECT_EQ(progress.back(), (Progress{1.0, Phase::compiling("")}));
}

TEST_F(ModelLoading, TheFoldersItMakesAreTheUsersAloneWhateverTheUmask) {
    const fs::path models = cache / "Korvane/Models";
    const mode_t umask = ::umask(0);
    const auto loaded = DownloadUtils::loadModels(Repo::kokoro, bundles, models, ComputeUnits::all);
    ::umask(umask);
    EXPECT_EQ(loaded.size(), 2u);
    for (const fs::path& folder : {cache / "Korvane", models, models / "kokoro", models / "kokoro/G2PEncoder.mlmodelc"}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(ModelLoading, AMissingPlainRequiredFileBringsTheDownloadBack) {
    load();
    fs::remove(repoFolder() / "g2p_vocab.json");
    hub.clearRequests();
    load();
    auto requests = requestPaths();
    EXPECT_NE(std::find(requests.begin(), requests.end(), LoopbackHub::filePath(kokoro, "g2p_vocab.json")), requests.end());
    EXPECT_TRUE(fs::exists(repoFolder() / "g2p_vocab.json"));
}

// Whoever could write an open cache: a file of another account's counts as missing and is
// fetched again in its place; in a model folder of another account's nothing is read or written,
// and the retry after the failed load takes the folder away and fetches the models again.
TEST_F(ModelLoading, WhatAnotherAccountPutInTheCacheCountsAsMissing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
    constexpr uid_t otherAccount = 65534;
    const auto owner = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_uid;
    };
    load();
    ASSERT_EQ(::chown((repoFolder() / "g2p_vocab.json").c_str(), otherAccount, static_cast<gid_t>(-1)), 0);
    hub.clearRequests();
    load();
    auto requests = requestPaths();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const std::string& path) { return path.find("/resolve/") != std::string::npos; }), 1);
    EXPECT_NE(std::find(requests.begin(), requests.end(), LoopbackHub::filePath(kokoro, "g2p_vocab.json")), requests.end());
    EXPECT_EQ(owner(repoFolder() / "g2p_vocab.json"), ::geteuid());

    ASSERT_EQ(::chown(repoFolder().c_str(), otherAccount, static_cast<gid_t>(-1)), 0);
    hub.clearRequests();
    log.clear();
    load();
    EXPECT_TRUE(log.contains("\": the folder \"" + repoFolder().string() + "\" belongs to another account, uid 65534"))
        << ::testing::PrintToString(log.messages());
    EXPECT_EQ(owner(repoFolder()), ::geteuid());
    EXPECT_FALSE(hub.requests().empty());
}

TEST_F(ModelLoading, BundlesThatCannotBeLoadedFailWithFileErrors) {
    load();
    hub.clearRequests();
    auto once = [&](const std::string& name) {
        return [this, name] { DownloadUtils::loadModelsOnce(Repo::kokoro, {name}, cache.path(), ComputeUnits::all); };
    };
    std::string description;
    fs::path path;

    EXPECT_EQ(errorCode(once("Absent.mlmodelc"), &description, &path), 4);
    EXPECT_EQ(description, "Model file not found: Absent.mlmodelc");
    EXPECT_EQ(path, repoFolder() / "Absent.mlmodelc");

    cache.write("kokoro/Plain.mlmodelc", "not a folder");
    EXPECT_EQ(errorCode(once("Plain.mlmodelc"), &description), 259);
    EXPECT_EQ(description, "Model path is not a directory: Plain.mlmodelc");

    fs::remove(repoFolder() / "G2PEncoder.mlmodelc/coremldata.bin");
    log.clear();
    EXPECT_EQ(errorCode(once("G2PEncoder.mlmodelc"), &description, &path), 259);
    EXPECT_EQ(description, "Missing coremldata.bin in model: G2PEncoder.mlmodelc");
    EXPECT_EQ(path, repoFolder() / "G2PEncoder.mlmodelc/coremldata.bin");
    auto errors = log.entries();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [](const auto& e) { return e.message == "Missing coremldata.bin in G2PEncoder.mlmodelc"; }), 1);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(ModelLoading, ADamagedCacheIsDeletedAndDownloadedOnceMore) {
    load();
    for (const auto& entry : fs::directory_iterator(repoFolder() / "G2PEncoder.mlmodelc")) {
        if (entry.is_regular_file() && entry.path().filename() != "coremldata.bin") fs::resize_file(entry.path(), 3);
    }
    log.clear();
    progress.clear();

    auto models = load();
    EXPECT_EQ(models.size(), 2u);
    auto messages = log.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.rfind("First load failed: ", 0) == 0; }), 1);
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
    EXPECT_TRUE(logged("Successfully deleted corrupted cache at " + repoFolder().string()));
    // The second attempt starts its progress again from the listing.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), Progress{0.0, Phase::listing()}), 1);
}

TEST_F(ModelLoading, RetryHappensOnceAndItsErrorIsFinal) {
    hub.addFault(LoopbackHub::listingPath(kokoro), HubFault::reply(503).times(1));
    EXPECT_EQ(load().size(), 2u);

    DownloadUtils::clearModelCache(Repo::kokoro, cache.path());
    EXPECT_FALSE(fs::exists(repoFolder()));
    hub.addFault(LoopbackHub::listingPath(kokoro), HubFault::reply(429).times(1));
    hub.addFault(LoopbackHub::listingPath(kokoro), HubFault::reply(503).times(1));
    hub.clearRequests();
    auto error = thrownError<HubError>([&] { load(); });
    EXPECT_EQ(error.statusCode(), 503);
    EXPECT_EQ(hub.requests().size(), 2u);
}

TEST_F(ModelLoading, ACancelledLoadKeepsTheCache) {
    std::stop_source source;
    auto stopOnFirstFile = [&](const Progress& p) {
        if (p.phase.kind() == Phase::Kind::downloading && p.phase.completedFiles() == 1) source.request_stop();
    };
    EXPECT_THROW(DownloadUtils::loadModels(Repo::kokoro, bundles, cache.path(), ComputeUnits::all, {.progressHandler = stopOnFirstFile},
                                           source.get_token()),
                 platform::concurrency::CancellationError);
    EXPECT_TRUE(fs::exists(repoFolder()));
    EXPECT_FALSE(fs::is_empty(repoFolder()));
    EXPECT_FALSE(log.contains("Deleting cache"));
}

TEST_F(ModelLoading, ClearingRemovesBothCacheRootsQuietly) {
    DownloadUtils::clearModelCache(Repo::parakeetV3, cache.path());
    EXPECT_TRUE(log.entries().empty());

    testsupport::TemporaryDirectory home;
    environment.set("HOME", home.path().string()).set("XDG_DATA_HOME", (home / ".local/share").string());
    auto defaultRoot = korvane::MLModelConfigurationUtils::defaultModelsDirectory();
    ASSERT_EQ(defaultRoot, home / ".local/share/Korvane/Models");
    auto homeRoot = platform::sys::homeDirectory() / ".cache/korvane/Models";
    for (const auto& root : {defaultRoot, homeRoot}) {
        fs::create_directories(root / "kokoro");
        std::ofstream(root / "kokoro/file") << "x";
    }
    DownloadUtils::clearAllModelCaches();
    EXPECT_FALSE(fs::exists(defaultRoot));
    EXPECT_FALSE(fs::exists(homeRoot));
    EXPECT_TRUE(logged("All model caches cleared"));
}
