#include <gtest/gtest.h>

#include "PocketTtsHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/pockettts/assets/PocketTtsResourceDownloader.h"
#include "support/ThrownError.h"

namespace pocketttstests {

namespace {

namespace fs = std::filesystem;
namespace Downloader = korvane::PocketTtsResourceDownloader;
using korvane::PocketTTSError;
using korvane::PocketTtsLanguage;
using korvane::PocketTtsPrecision;
using testsupport::HubFault;
using testsupport::LoopbackHub;
using Paths = std::vector<std::string>;

const std::string backfillWarningEnd =
    ". Cloned-voice v1 prefill will fail until this file is available; shipped snapshot voices are unaffected.";

class PocketTtsResourceDownloaderTest : public PocketTtsHubTest {
protected:
    fs::path english() const { return cache / "Models/pocket-tts/v2/english"; }

    // The warnings written to standard error, without their time stamps.
    std::vector<std::string> warnings() const {
        std::vector<std::string> lines;
        const std::string tag = "[WARN] [Korvane.PocketTtsResourceDownloader] ";
        for (const auto& line : log.stderrLines())
            if (const auto at = line.find(tag); at != std::string::npos)
                lines.push_back(line.substr(at + tag.size(), line.size() - at - tag.size() - 1));
        return lines;
    }
};

TEST_F(PocketTtsResourceDownloaderTest, DownloadsThePackPastSkippedAssetsThenFindsItInCache) {
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    EXPECT_TRUE(logged("Downloading PocketTTS english (fp16) language pack from HuggingFace (v2/english)..."));
    for (const auto& entry : korvane::ModelNames::PocketTTS::requiredModels(PocketTtsPrecision::fp16))
        EXPECT_TRUE(fs::exists(english() / entry)) << entry;
    EXPECT_TRUE(fs::exists(english() / "constants_bin/mimi_init_state/conv0_prev.bin"));
    // The hub's pack holds both step models; the one not in use goes.
    EXPECT_FALSE(fs::exists(english() / "flowlm_stepv2.mlmodelc"));
    EXPECT_TRUE(logged("Removed unused PocketTTS variant on disk: flowlm_stepv2.mlmodelc"));

    for (const auto& path : skippedAssets) EXPECT_FALSE(fs::exists(cache / "Models/pocket-tts" / path)) << path;
    for (const auto& request : hub.requests()) {
        for (const char* skipped : {".DS_Store", "verify.wav", "/constants/", ".mlpackage"})
            EXPECT_EQ(request.path.find(skipped), std::string::npos) << request.path;
    }
    EXPECT_FALSE(fs::exists(home / ".cache"));

    // Complete on disk: the hub is not asked, not even for bos_before_voice.bin, which is there.
    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(logged("PocketTTS english (fp16) models found in cache"));
}

TEST_F(PocketTtsResourceDownloaderTest, BackfillsBosBeforeVoiceAndOnlyWarnsWhenItCannot) {
    Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    const fs::path file = english() / "constants_bin/bos_before_voice.bin";
    const std::string served = testsupport::readText(file);
    const std::string remote = "v2/english/constants_bin/bos_before_voice.bin";
    fs::remove(file);

    // A hub that cannot be reached, one that has no such file, and an answer that is an error
    // page: each a warning, and nothing written.
    korvane::ModelRegistry::setBaseURL("http://127.0.0.1:1");
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    hub.addFault(LoopbackHub::filePath(repository, remote), HubFault::reply(404).times(1));
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    hub.addFault(LoopbackHub::filePath(repository, remote), HubFault::reply(200, "<!DOCTYPE html><html>busy</html>").times(1));
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    EXPECT_FALSE(fs::exists(file));

    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 3u);
    const std::string start = "Failed to backfill bos_before_voice.bin for english: ";
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(backfillWarningEnd)) << lines[0];
    EXPECT_EQ(lines[1], start + "Unexpected response (status 404) while downloading bos_before_voice.bin (english)" + backfillWarningEnd);
    EXPECT_TRUE(lines[2].rfind(start, 0) == 0 && lines[2].ends_with(backfillWarningEnd)) << lines[2];

    log.clear();
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16), english());
    EXPECT_EQ(testsupport::readText(file), served);
    EXPECT_TRUE(logged("Backfilling bos_before_voice.bin for cached english pack..."));
    EXPECT_TRUE(logged("Fetching bos_before_voice.bin (english) from " + hub.fileURL(repository, remote)));
    EXPECT_TRUE(logged("Wrote bos_before_voice.bin (4096 bytes)"));
    EXPECT_TRUE(warnings().empty());

    // One of another size is no backfill: it is fetched again.
    cache.write(file.lexically_relative(cache.path()), "cut");
    Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    EXPECT_EQ(testsupport::readText(file), served);
}

TEST_F(PocketTtsResourceDownloaderTest, SwitchingPrecisionFetchesOnlyTheMissingStepModelAndRemovesTheOther) {
    Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::int8), english());
    EXPECT_TRUE(logged("Downloading PocketTTS english (int8) language pack from HuggingFace (v2/english)..."));
    const auto files = fileRequests();
    EXPECT_FALSE(files.empty());
    for (const auto& path : files) EXPECT_EQ(path.rfind("v2/english/flowlm_stepv2.mlmodelc/", 0), 0u) << path;
    EXPECT_TRUE(fs::exists(english() / "flowlm_stepv2.mlmodelc/model.mil"));
    EXPECT_FALSE(fs::exists(english() / "flowlm_step.mlmodelc"));
    EXPECT_TRUE(logged("Removed unused PocketTTS variant on disk: flowlm_step.mlmodelc"));

    // A cache hit leaves the other variant alone.
    fs::create_directories(english() / "flowlm_step.mlmodelc");
    Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::int8);
    EXPECT_TRUE(fs::exists(english() / "flowlm_step.mlmodelc"));
}

TEST_F(PocketTtsResourceDownloaderTest, EncoderDownloadsOnceIntoTheHomeCacheByDefault) {
    const fs::path repositoryFolder = home / ".cache/korvane/Models/pocket-tts";
    EXPECT_EQ(Downloader::ensureMimiEncoder(std::nullopt), repositoryFolder / "mimi_encoderv2.mlmodelc");
    EXPECT_TRUE(logged("Downloading Mimi encoder for voice cloning..."));
    EXPECT_TRUE(fs::exists(repositoryFolder / "mimi_encoderv2.mlmodelc/model.mil"));
    for (const auto& path : fileRequests()) EXPECT_EQ(path.rfind("mimi_encoderv2.mlmodelc/", 0), 0u) << path;

    hub.clearRequests();
    EXPECT_EQ(Downloader::ensureMimiEncoder(std::nullopt), repositoryFolder / "mimi_encoderv2.mlmodelc");
    EXPECT_TRUE(logged("Mimi encoder found in cache"));
    EXPECT_TRUE(hub.requests().empty());

    EXPECT_EQ(Downloader::ensureModels(PocketTtsLanguage::french24L, std::nullopt, PocketTtsPrecision::int8),
              repositoryFolder / "v2/french_24l");
    EXPECT_TRUE(fs::exists(repositoryFolder / "v2/french_24l/flowlm_stepv2.mlmodelc"));
}

TEST_F(PocketTtsResourceDownloaderTest, EncoderFailures) {
    // A listing that brings no encoder.
    testsupport::LoopbackHub empty;
    empty.addDirectory(repository, "mimi_encoderv2.mlmodelc");
    korvane::ModelRegistry::setBaseURL(empty.baseURL());
    const auto missing = testsupport::thrownError<PocketTTSError>([&] { Downloader::ensureMimiEncoder(cache.path()); });
    EXPECT_EQ(missing.kind(), PocketTTSError::Kind::downloadFailed);
    EXPECT_EQ(missing.description(), "Download failed: Failed to download Mimi encoder model");

    // The download service's own errors pass through.
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
    hub.addFault(LoopbackHub::listingPath(repository, "mimi_encoderv2.mlmodelc"), HubFault::reply(429));
    EXPECT_THROW(Downloader::ensureMimiEncoder(cache.path()), korvane::DownloadUtils::HuggingFaceDownloadError);
    EXPECT_FALSE(fs::exists(cache / "Models/pocket-tts/mimi_encoderv2.mlmodelc"));
}

TEST_F(PocketTtsResourceDownloaderTest, VoiceNamesAreCleanedAndEncodedIntoTheAddress) {
    const fs::path root = Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    const struct {
        const char* voice;
        const char* cleaned;
    } cases[] = {{"alba", "alba"}, {"../al/ba.", "alba"}, {"\u00e9 _1!", "\u00e9_1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        fs::remove(root / "constants_bin/alba.safetensors");
        serveVoice("v2/english", c.cleaned);
        hub.clearRequests();
        const auto voice = Downloader::ensureVoice(c.voice, PocketTtsLanguage::english, root);
        ASSERT_TRUE(voice.cacheSnapshot);
        EXPECT_EQ(voice.cacheSnapshot->layers.size(), 6u);
        const std::string file = std::string(c.cleaned) + ".safetensors";
        EXPECT_EQ(fileRequests(), Paths{"v2/english/constants_bin/" + file});
        EXPECT_TRUE(fs::exists(root / "constants_bin" / file));
        EXPECT_TRUE(logged("Downloading voice '" + std::string(c.cleaned) + "' for english from HuggingFace (" + file + ")..."));
    }
    EXPECT_EQ(hub.requests().back().target, "/" + repository + "/resolve/main/v2/english/constants_bin/%C3%A9_1.safetensors");

    // On disk: read, not fetched.
    hub.clearRequests();
    Downloader::ensureVoice("\u00e9_1", PocketTtsLanguage::english, root);
    EXPECT_TRUE(hub.requests().empty());

    const auto invalid =
        testsupport::thrownError<PocketTTSError>([&] { Downloader::ensureVoice("!! ./", PocketTtsLanguage::english, root); });
    EXPECT_EQ(invalid.kind(), PocketTTSError::Kind::processingFailed);
    EXPECT_EQ(invalid.description(), "Processing failed: Invalid voice name: !! ./");
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(PocketTtsResourceDownloaderTest, DownloadedVoiceSizeIsShownInWholeKilobytes) {
    const fs::path root = Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    // A one-layer voice with no cached positions, its header padded to 2000 bytes in all: 1.95 KB.
    const std::string small = testsupport::pockettts::voiceFile({0}, 0);
    std::uint64_t headerLength = 0;
    for (int i = 7; i >= 0; --i) headerLength = headerLength << 8 | static_cast<unsigned char>(small[static_cast<std::size_t>(i)]);
    const std::string header = small.substr(8, headerLength) + std::string(2000 - small.size(), ' ');
    const std::string padded = testsupport::pockettts::safetensorsFile(header, small.substr(8 + headerLength));
    ASSERT_EQ(padded.size(), 2000u);
    hub.addFile(repository, "v2/english/constants_bin/tiny.safetensors", padded);

    Downloader::ensureVoice("tiny", PocketTtsLanguage::english, root);
    EXPECT_TRUE(logged("Downloaded voice 'tiny' (1 KB)"));
}

TEST_F(PocketTtsResourceDownloaderTest, VoiceAnswersThatAreNotVoicesLeaveNothingBehind) {
    const fs::path root = Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
    serveVoice("v2/english", "alba");
    const std::string path = LoopbackHub::filePath(repository, "v2/english/constants_bin/alba.safetensors");
    const fs::path file = root / "constants_bin/alba.safetensors";

    hub.addFault(path, HubFault::reply(404).times(1));
    const auto missing = testsupport::thrownError<korvane::AssetDownloader::Error>(
        [&] { Downloader::ensureVoice("alba", PocketTtsLanguage::english, root); });
    EXPECT_EQ(missing.description(), "Unexpected response (status 404) while downloading alba voice prompt (english)");

    hub.addFault(path, HubFault::reply(200, "<!DOCTYPE html><html><body>Service unavailable</body></html>").times(1));
    EXPECT_THROW(Downloader::ensureVoice("alba", PocketTtsLanguage::english, root), korvane::PocketTtsConstantsLoader::LoadError);
    hub.addFault(path, HubFault::truncated(100).times(1));
    EXPECT_THROW(Downloader::ensureVoice("alba", PocketTtsLanguage::english, root), platform::Error);
    EXPECT_FALSE(fs::exists(file));
    for (const auto& entry : fs::directory_iterator(root / "constants_bin"))
        EXPECT_EQ(entry.path().filename().string().find("alba"), std::string::npos) << entry.path();

    // Nothing poisoned the cache: the next call fetches the real voice.
    EXPECT_TRUE(Downloader::ensureVoice("alba", PocketTtsLanguage::english, root).cacheSnapshot);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(PocketTtsResourceDownloaderTest, ListingEntriesOutsideTheAskedFolderAreRefused) {
    const struct {
        const char* folder;
        const char* entry;
        const char* outside;
    } cases[] = {
        {"v2/english", R"({"type": "file", "path": "v2/german/cond_step.mlmodelc/model.mil", "size": 5})", "v2/german"},
        {"mimi_encoderv2.mlmodelc", R"({"type": "file", "path": "v2/english/cond_step.mlmodelc/model.mil", "size": 5})", "v2/english"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        testsupport::LoopbackHub hostile;
        hostile.addFolder(repository, repositorySource().path());
        hostile.addFile(repository, std::string(c.outside) + "/cond_step.mlmodelc/model.mil", "evil!");
        hostile.addListingEntry(repository, c.folder, c.entry);
        korvane::ModelRegistry::setBaseURL(hostile.baseURL());
        const auto error = testsupport::thrownError<korvane::DownloadUtils::HuggingFaceDownloadError>([&] {
            if (std::string(c.folder) == "v2/english")
                Downloader::ensureModels(PocketTtsLanguage::english, cache.path(), PocketTtsPrecision::fp16);
            else
                Downloader::ensureMimiEncoder(cache.path());
        });
        EXPECT_EQ(error.kind(), korvane::DownloadUtils::HuggingFaceDownloadError::Kind::invalidResponse);
        EXPECT_FALSE(fs::exists(cache / "Models/pocket-tts" / c.outside / "cond_step.mlmodelc/model.mil"));
    }
}

}  // namespace

}  // namespace pocketttstests
