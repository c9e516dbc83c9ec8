#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StyleTTS2HubFixture.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"
#include "platform/sys/FileIO.h"
#include "support/ThrownError.h"

namespace styletts2tests {

namespace {

namespace fs = std::filesystem;
namespace Downloader = korvane::StyleTTS2ResourceDownloader;
using korvane::StyleTTS2Error;
using testsupport::HubFault;
using testsupport::LoopbackHub;

template <typename Call>
std::string errorText(Call&& call) {
    return testsupport::thrownError<StyleTTS2Error>(std::forward<Call>(call)).description();
}

// Whether any file of the bundle was requested.
bool requested(const std::vector<std::string>& requests, const std::string& bundle) {
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& path) { return path.find(bundle + "/") != std::string::npos; });
}

}  // namespace

class StyleTTS2ResourceDownloaderTest : public StyleTTS2HubTest {};

TEST_F(StyleTTS2ResourceDownloaderTest, FetchesTheDefaultSetOnceAndTrustsWhatIsThere) {
    EXPECT_EQ(Downloader::ensureDefaultModels(cache.path()), modelFolder());
    EXPECT_TRUE(logged("Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026"));
    for (const auto& name : korvane::ModelNames::StyleTTS2::requiredModels())
        EXPECT_TRUE(fs::exists(modelFolder() / name / "model.mil")) << name;
    // The buckets come only when asked for.
    EXPECT_FALSE(fs::exists(modelFolder() / "bert_fp16_t64.mlmodelc"));

    hub.clearRequests();
    log.clear();
    EXPECT_EQ(Downloader::ensureDefaultModels(cache.path()), modelFolder());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(logged("StyleTTS2 default models found in cache at " + modelFolder().string()));

    // One missing bundle brings the whole set's listing again; an empty folder counts as present.
    fs::remove_all(modelFolder() / "decoder_pre_fp16.mlmodelc");
    fs::remove_all(modelFolder() / "bert_fp16.mlmodelc");
    fs::create_directory(modelFolder() / "bert_fp16.mlmodelc");
    Downloader::ensureDefaultModels(cache.path());
    EXPECT_FALSE(hub.requestsTo(LoopbackHub::listingPath(repository, "iteration_3/compiled")).empty());
    EXPECT_TRUE(fs::exists(modelFolder() / "decoder_pre_fp16.mlmodelc/model.mil"));
    EXPECT_TRUE(fs::exists(modelFolder() / "bert_fp16.mlmodelc/model.mil"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, DefaultRootIsUnderTheHomeFolder) {
    EXPECT_EQ(Downloader::ensureDefaultModels(std::nullopt), defaultRoot() / "styletts2");
    EXPECT_TRUE(fs::exists(defaultRoot() / "styletts2/text_encoder_fp16.mlmodelc/model.mil"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, ReportsAFailedDefaultDownloadWithItsCause) {
    const std::string listing = LoopbackHub::listingPath(repository, "iteration_3/compiled");
    hub.addFault(listing, HubFault::reply(500, "down"));
    std::string cause;
    try {
        korvane::DownloadUtils::downloadRepo(korvane::Repo::styletts2, cache / "probe");
    } catch (const std::exception& error) {
        cause = platform::describe(error);
    }
    ASSERT_FALSE(cause.empty());
    EXPECT_EQ(errorText([&] { Downloader::ensureDefaultModels(cache.path()); }), "StyleTTS2 download failed: " + cause);
}

TEST_F(StyleTTS2ResourceDownloaderTest, FetchesOnlyTheMissingBundlesOfABucket) {
    const fs::path folder = modelFolder();
    fs::create_directories(folder / "bert_fp16_t64.mlmodelc");
    Downloader::ensureBucket(64, folder);
    EXPECT_TRUE(logged("Fetching StyleTTS2 bucket T=64 (1 bundles)"));
    const auto requests = fileRequests();
    EXPECT_TRUE(requested(requests, "fused_diffusion_sampler_fp16_t64.mlmodelc"));
    EXPECT_FALSE(requested(requests, "bert_fp16_t64.mlmodelc"));
    EXPECT_TRUE(fs::exists(folder / "fused_diffusion_sampler_fp16_t64.mlmodelc/model.mil"));
    EXPECT_TRUE(fs::is_empty(folder / "bert_fp16_t64.mlmodelc"));

    hub.clearRequests();
    log.clear();
    Downloader::ensureBucket(64, folder);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.messages().empty());

    Downloader::ensureBucket(256, folder);
    EXPECT_TRUE(logged("Fetching StyleTTS2 bucket T=256 (2 bundles)"));
    EXPECT_TRUE(fs::exists(folder / "bert_fp16_t256.mlmodelc/model.mil"));
    EXPECT_TRUE(fs::exists(folder / "fused_diffusion_sampler_fp16_t256.mlmodelc/model.mil"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, RefusesLengthsWithoutABucketBeforeLookingAnywhere) {
    for (std::int64_t t : std::vector<std::int64_t>{100, 57, 0, -64, std::int64_t{1} << 40}) {
        EXPECT_EQ(testsupport::thrownError<StyleTTS2Error>([&] { Downloader::ensureBucket(t, cache / "absent"); }),
                  StyleTTS2Error::noBucketAvailable(t));
    }
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_FALSE(fs::exists(cache / "absent"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, NamesTheBucketBundleThatFailed) {
    const std::string bundle = "fused_diffusion_sampler_fp16_t128.mlmodelc";
    hub.addFault(LoopbackHub::listingPath(repository, bundle), HubFault::reply(404, "no such folder"));
    std::string cause;
    try {
        korvane::DownloadUtils::downloadSubdirectory(korvane::Repo::styletts2, bundle, cache / "probe");
    } catch (const std::exception& error) {
        cause = platform::describe(error);
    }
    ASSERT_FALSE(cause.empty());
    EXPECT_EQ(errorText([&] { Downloader::ensureBucket(128, modelFolder()); }),
              "StyleTTS2 download failed: bucket T=128 bundle " + bundle + " \u2014 " + cause);
    // The bundle before it stays.
    EXPECT_TRUE(fs::exists(modelFolder() / "bert_fp16_t128.mlmodelc/model.mil"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, FetchesTheG2PAssetsIntoTheGivenRoot) {
    Downloader::ensureG2PAssets(cache.path());
    EXPECT_TRUE(logged("Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026"));
    for (const auto& name : korvane::ModelNames::G2P::requiredModels()) EXPECT_TRUE(fs::exists(cache / "kokoro" / name)) << name;

    hub.clearRequests();
    log.clear();
    Downloader::ensureG2PAssets(cache.path());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(log.messages().empty());

    Downloader::ensureG2PAssets(std::nullopt);
    EXPECT_TRUE(fs::exists(defaultRoot() / "kokoro/g2p_vocab.json"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, ReportsAFailedG2PDownloadWithItsCause) {
    hub.addFault(LoopbackHub::listingPath(kokoroRepository), HubFault::reply(503, "busy"));
    std::string cause;
    try {
        korvane::DownloadUtils::downloadRepo(korvane::Repo::kokoro, cache / "probe", std::string("g2p-only"));
    } catch (const std::exception& error) {
        cause = platform::describe(error);
    }
    ASSERT_FALSE(cause.empty());
    EXPECT_EQ(errorText([&] { Downloader::ensureG2PAssets(cache.path()); }), "StyleTTS2 download failed: kokoro G2P assets: " + cause);
}

TEST_F(StyleTTS2ResourceDownloaderTest, FetchesTheLexiconToTheDefaultRootOnly) {
    const fs::path folder = defaultRoot() / "kokoro";
    EXPECT_EQ(Downloader::ensureLexiconCache(), folder);
    EXPECT_EQ(platform::sys::readFile(folder / "us_lexicon_cache.json"), lexicon);
    EXPECT_EQ(HubSandbox::fileRequests(kokoroRepository), std::vector<std::string>{"us_lexicon_cache.json"});
    EXPECT_TRUE(logged("Downloading us_lexicon_cache.json\u2026"));
    EXPECT_TRUE(logged("Cached us_lexicon_cache.json at " + (folder / "us_lexicon_cache.json").string()));
    const auto entries = log.entries();
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.category == "StyleTTS2ResourceDownloader" || entry.category == "DownloadUtils";
    }));

    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureLexiconCache(), folder);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(StyleTTS2ResourceDownloaderTest, ReportsAFailedLexiconFetch) {
    hub.addFault(LoopbackHub::filePath(kokoroRepository, "us_lexicon_cache.json"), HubFault::reply(404, "gone"));
    EXPECT_EQ(errorText([] { Downloader::ensureLexiconCache(); }),
              "StyleTTS2 download failed: us_lexicon_cache.json: Unexpected response (status 404) while downloading us_lexicon_cache.json");
    EXPECT_FALSE(fs::exists(defaultRoot() / "kokoro/us_lexicon_cache.json"));
    // The folder is made before the fetch.
    EXPECT_TRUE(fs::is_directory(defaultRoot() / "kokoro"));
}

TEST_F(StyleTTS2ResourceDownloaderTest, PassesOnAFileInTheWayOfTheDefaultRoot) {
    fs::create_directories(home / ".cache/korvane");
    std::ofstream(home / ".cache/korvane/Models") << "not a folder";
    EXPECT_THROW(Downloader::ensureLexiconCache(), platform::SystemError);
    EXPECT_TRUE(hub.requests().empty());
}

}  // namespace styletts2tests
