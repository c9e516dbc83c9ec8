#include <gtest/gtest.h>

#include <fstream>

#include "KokoroHubFixture.h"
#include "korvane/AssetDownloader.h"
#include "korvane/ModelNames.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"
#include "platform/log/Log.h"
#include "support/ThrownError.h"

using korvane::KokoroAneResourceDownloader;
using korvane::KokoroAneVariant;
using testsupport::HubFault;
using testsupport::LoopbackHub;
using Paths = std::vector<std::string>;
namespace fs = std::filesystem;

namespace kokorotests {

class KokoroAneResourceDownloaderTest : public KokoroHubTest {};

TEST_F(KokoroAneResourceDownloaderTest, VariantFoldersAndVoicesOfBothVariants) {
    const struct {
        KokoroAneVariant variant;
        const char* name;
        const char* folder;
        const char* defaultVoiceFile;
        const char* voice;
        const char* remoteVoice;
        const char* localVoice;
    } cases[] = {
        {KokoroAneVariant::english, "english", "kokoro-82m-coreml/ANE", "af_heart.bin", "af_bella", "ANE/af_bella.bin", "af_bella.bin"},
        {KokoroAneVariant::mandarin, "mandarin", "kokoro-82m-coreml/ANE-zh", "voices/zf_001.bin", "zm_010", "ANE-zh/voices/zm_010.bin",
         "voices/zm_010.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = cache / c.folder;
        EXPECT_EQ(KokoroAneResourceDownloader::ensureModels(c.variant, cache.path()), folder);
        EXPECT_TRUE(logged("Downloading Kokoro models (" + std::string(c.name) + ") from HuggingFace..."));
        for (const auto& name : korvane::ModelNames::getRequiredModelNames(korvane::repo(c.variant)))
            EXPECT_TRUE(fs::exists(folder / name));

        hub.clearRequests();
        EXPECT_EQ(KokoroAneResourceDownloader::ensureModels(c.variant, cache.path()), folder);
        EXPECT_TRUE(hub.requests().empty());
        EXPECT_TRUE(logged("Kokoro models (" + std::string(c.name) + ") found in cache at " + folder.string()));

        // One missing name is enough to fetch the repository again.
        fs::remove(folder / c.defaultVoiceFile);
        KokoroAneResourceDownloader::ensureModels(c.variant, cache.path());
        EXPECT_FALSE(hub.requests().empty());
        EXPECT_TRUE(fs::exists(folder / c.defaultVoiceFile));

        // Added now, or the repository download would have brought it.
        hub.addFile(repository, c.remoteVoice, testsupport::kokoro::voicePackBytes());
        hub.clearRequests();
        EXPECT_EQ(KokoroAneResourceDownloader::ensureVoicePack(c.voice, folder, c.variant), folder / c.localVoice);
        EXPECT_EQ(fileRequests(), Paths{c.remoteVoice});
        EXPECT_EQ(fs::file_size(folder / c.localVoice), 522240u);
        EXPECT_TRUE(logged("Downloading voice pack '" + std::string(c.voice) + "' (" + c.name + ") from HuggingFace..."));
        EXPECT_TRUE(logged("Fetching " + std::string(c.voice) + " voice pack from " + hub.fileURL(repository, c.remoteVoice)));
        EXPECT_TRUE(logged("Downloaded voice pack '" + std::string(c.voice) + "' (510 KB)"));
        KokoroAneResourceDownloader::ensureVoicePack(c.voice, folder, c.variant);
        EXPECT_EQ(fileRequests().size(), 1u);
    }
}

TEST_F(KokoroAneResourceDownloaderTest, DefaultBaseFolderIsTheSynthesisCache) {
    const fs::path models = home / ".cache/korvane/Models";
    EXPECT_EQ(KokoroAneResourceDownloader::ensureModels(KokoroAneVariant::english), models / "kokoro-82m-coreml/ANE");

    for (const char* bundle : {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc"})
        hub.addFile(repository, bundle + std::string("/coremldata.bin"), "x");
    hub.addFile(repository, "g2p_vocab.json", "{}");
    hub.clearRequests();
    KokoroAneResourceDownloader::ensureG2PAssets();
    EXPECT_TRUE(logged("Downloading shared kokoro G2P assets from HuggingFace..."));
    EXPECT_TRUE(fs::exists(models / "kokoro/G2PDecoder.mlmodelc/coremldata.bin"));
    EXPECT_TRUE(fs::exists(models / "kokoro/g2p_vocab.json"));
    EXPECT_FALSE(fs::exists(models / "kokoro/ANE"));
    hub.clearRequests();
    KokoroAneResourceDownloader::ensureG2PAssets();
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroAneResourceDownloaderTest, VoiceNamesKeepOnlyLettersDigitsAndUnderscores) {
    const fs::path folder = cache / "kokoro-82m-coreml/ANE";
    const struct {
        const char* voice;
        const char* file;
    } cases[] = {{"af bella!", "afbella.bin"}, {"../../x", "x.bin"}, {"\u00e9_1", "\u00e9_1.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        hub.addFile(repository, std::string("ANE/") + c.file, testsupport::kokoro::voicePackBytes());
        hub.clearRequests();
        EXPECT_EQ(KokoroAneResourceDownloader::ensureVoicePack(c.voice, folder, KokoroAneVariant::english), folder / c.file);
        EXPECT_EQ(fileRequests(), Paths{std::string("ANE/") + c.file});
        EXPECT_TRUE(fs::exists(folder / c.file));
    }
    EXPECT_EQ(hub.requests().back().target, "/" + repository + "/resolve/main/ANE/%C3%A9_1.bin");

    hub.clearRequests();
    const auto error = testsupport::thrownError<korvane::KokoroAneError>(
        [&] { KokoroAneResourceDownloader::ensureVoicePack("!! ./", folder, KokoroAneVariant::english); });
    EXPECT_EQ(error.description(), "KokoroAne download failed: Invalid voice name: !! ./");
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroAneResourceDownloaderTest, AnswersOutsideSuccessWriteNothing) {
    const fs::path folder = cache / "kokoro-82m-coreml/ANE-zh";
    const auto missing = testsupport::thrownError<korvane::AssetDownloader::Error>(
        [&] { KokoroAneResourceDownloader::ensureVoicePack("zf_404", folder, KokoroAneVariant::mandarin); });
    EXPECT_EQ(missing.description(), "Unexpected response (status 404) while downloading zf_404 voice pack");
    EXPECT_FALSE(fs::exists(folder / "voices/zf_404.bin"));

    // A file address gets an answer that is not HTTP.
    testsupport::TemporaryDirectory files;
    files.write(repository + "/resolve/main/ANE-zh/voices/zf_file.bin", "voice");
    korvane::ModelRegistry::setBaseURL("file://" + files.path().string());
    const auto notHttp = testsupport::thrownError<korvane::AssetDownloader::Error>(
        [&] { KokoroAneResourceDownloader::ensureVoicePack("zf_file", folder, KokoroAneVariant::mandarin); });
    EXPECT_EQ(notHttp.statusCode(), -1);
    EXPECT_EQ(notHttp.description(), "Unexpected response (status -1) while downloading zf_file voice pack");
    EXPECT_FALSE(fs::exists(folder / "voices/zf_file.bin"));
}

TEST_F(KokoroAneResourceDownloaderTest, AVoicePackIsKeptOnlyAtItsExactSize) {
    const fs::path folder = cache / "kokoro-82m-coreml/ANE";
    hub.addFile(repository, "ANE/af_bella.bin", testsupport::kokoro::voicePackBytes());
    hub.addFault(LoopbackHub::filePath(repository, "ANE/af_bella.bin"), HubFault::generated(3, true).times(1));
    const auto error = testsupport::thrownError<korvane::AssetDownloader::Error>(
        [&] { KokoroAneResourceDownloader::ensureVoicePack("af_bella", folder, KokoroAneVariant::english); });
    EXPECT_EQ(error.description(),
              "Received 3 bytes of af_bella voice pack where exactly 522240 are expected; nothing was kept. Try again later.");
    EXPECT_TRUE(fs::is_empty(folder));

    // A pack of another size already in the cache is no pack: it is fetched again.
    cache.write("kokoro-82m-coreml/ANE/af_bella.bin", "cut");
    hub.clearRequests();
    EXPECT_EQ(KokoroAneResourceDownloader::ensureVoicePack("af_bella", folder, KokoroAneVariant::english), folder / "af_bella.bin");
    EXPECT_EQ(fileRequests(), Paths{"ANE/af_bella.bin"});
    EXPECT_EQ(testsupport::readText(folder / "af_bella.bin"), testsupport::kokoro::voicePackBytes());
}

TEST_F(KokoroAneResourceDownloaderTest, MandarinDictionariesAreRequiredTablesAndPolyphoneFilesOptional) {
    const fs::path folder = cache / "kokoro-82m-coreml/ANE-zh";
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinG2P(folder), folder / "g2p");
    EXPECT_EQ(fileRequests(), (Paths{"ANE-zh/assets/pinyin_phrases.bin", "ANE-zh/assets/pinyin_single.bin"}));
    EXPECT_TRUE(logged("Downloading Mandarin G2P asset 'pinyin_single.bin' from Tessaly/kokoro-82m-coreml/ANE-zh/assets/..."));
    EXPECT_TRUE(logged("Cached pinyin_single.bin (2 KB)"));

    hub.clearRequests();
    hub.addFault(LoopbackHub::filePath(repository, "ANE-zh/assets/jieba_hmm_trans.bin"), HubFault::reply(404));
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinJiebaHmm(folder), std::nullopt);
    EXPECT_TRUE(fs::exists(folder / "g2p/jieba_hmm_start.bin"));
    EXPECT_FALSE(fs::exists(folder / "g2p/jieba_hmm_trans.bin"));
    const std::string warning =
        "Jieba HMM asset 'jieba_hmm_trans.bin' unavailable (Unexpected response (status 404) while downloading jieba HMM asset "
        "jieba_hmm_trans.bin); HMM segmentation disabled.";
    const auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.message == warning && e.type == platform::log::OsLogType::error; }));
    hub.clearFaults();
    hub.clearRequests();
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinJiebaHmm(folder), folder / "g2p");
    EXPECT_EQ(fileRequests(), (Paths{"ANE-zh/assets/jieba_hmm_trans.bin", "ANE-zh/assets/jieba_hmm_emit.bin"}));

    // The compiled polyphone model comes only with the repository.
    hub.clearRequests();
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinG2pw(folder), std::nullopt);
    EXPECT_EQ(fileRequests(), (Paths{"ANE-zh/g2pw/vocab.txt", "ANE-zh/g2pw/POLYPHONIC_CHARS.txt"}));
    EXPECT_TRUE(
        logged("g2pW CoreML bundle missing at " + (folder / "g2pw/g2pw.mlmodelc").string() + " \u2014 Mandarin G2P will run dict-only"));
    fs::create_directories(folder / "g2pw/g2pw.mlmodelc");
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinG2pw(folder), folder / "g2pw");
    EXPECT_EQ(fileRequests().size(), 2u);
}

TEST_F(KokoroAneResourceDownloaderTest, MandarinAssetFailures) {
    const fs::path folder = cache / "kokoro-82m-coreml/ANE-zh";
    hub.addFault(LoopbackHub::filePath(repository, "ANE-zh/assets/pinyin_single.bin"), HubFault::reply(500));
    EXPECT_THROW(KokoroAneResourceDownloader::ensureMandarinG2P(folder), korvane::AssetDownloader::Error);
    EXPECT_TRUE(fs::exists(folder / "g2p/pinyin_phrases.bin"));

    hub.addFault(LoopbackHub::filePath(repository, "ANE-zh/g2pw/vocab.txt"), HubFault::reply(404));
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinG2pw(folder), std::nullopt);
    EXPECT_TRUE(logged(
        "g2pW asset 'vocab.txt' unavailable (Unexpected response (status 404) while downloading Mandarin g2pW asset vocab.txt) \u2014 "
        "Mandarin G2P will run dict-only"));

    // A plain file where the folder should be.
    const fs::path blocked = cache / "blocked";
    fs::create_directories(blocked);
    std::ofstream(blocked / "g2p") << "x";
    std::ofstream(blocked / "g2pw") << "x";
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinJiebaHmm(blocked), std::nullopt);
    EXPECT_TRUE(log.contains("Could not create jieba HMM cache dir: "));
    EXPECT_EQ(KokoroAneResourceDownloader::ensureMandarinG2pw(blocked), std::nullopt);
    EXPECT_TRUE(log.contains("g2pW assets unavailable (could not create cache dir: "));
}

}  // namespace kokorotests
