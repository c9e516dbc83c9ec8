#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "korvane/ModelRegistry.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"
#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"
#include "support/hub/LoopbackHub.h"

namespace {

namespace fs = std::filesystem;
using korvane::MagpieError;
using korvane::MagpieLanguage;
using korvane::MagpieResourceDownloader;
using testsupport::HubFault;
using testsupport::LoopbackHub;
using testsupport::thrownError;

const std::string repo = "Tessaly/magpie-tts-multilingual-357m-coreml";
const std::vector<std::string> requiredEntries = {"text_encoder.mlmodelc", "decoder_step.mlmodelc", "nanocodec_decoder_v3.mlmodelc",
                                                  "constants"};

// The hub holds the whole repository; the cache starts empty.
class MagpieDownloads : public ::testing::Test {
protected:
    MagpieDownloads() {
        for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) environment.unset(name);
        korvane::ModelRegistry::setBaseURL(hub.baseURL());
        for (const char* bundle :
             {"text_encoder.mlmodelc", "decoder_step.mlmodelc", "nanocodec_decoder_v3.mlmodelc", "decoder_prefill.mlmodelc"}) {
            hub.addFile(repo, std::string(bundle) + "/coremldata.bin", "header");
        }
        hub.addFile(repo, "constants/constants.json", "{}");
        for (const auto language : korvane::allMagpieLanguages()) {
            for (const auto& name : korvane::MagpieTokenizerFiles::files(language))
                hub.addFile(repo, "tokenizer/" + name, "{\"" + name + "\": 1}");
        }
    }

    fs::path repoFolder() const { return cache / "magpie-tts"; }

    // The tokenizer files requested, in order.
    std::vector<std::string> tokenizerRequests() const {
        std::vector<std::string> files;
        const std::string prefix = LoopbackHub::filePath(repo, "tokenizer/");
        for (const auto& request : hub.requests()) {
            if (request.path.rfind(prefix, 0) == 0) files.push_back(request.path.substr(prefix.size()));
        }
        return files;
    }

    void placeRequiredEntries() {
        for (const auto& entry : requiredEntries) fs::create_directories(repoFolder() / entry);
    }

    testsupport::ScopedEnvironment environment;
    testsupport::LoopbackHub hub;
    testsupport::TemporaryDirectory cache;
    testsupport::CapturingLog log;
};

TEST_F(MagpieDownloads, PresentModelsAreNotRequestedAgain) {
    placeRequiredEntries();
    EXPECT_EQ(MagpieResourceDownloader::ensureAssets({MagpieLanguage::french}, cache.path(), false), repoFolder());
    EXPECT_EQ(tokenizerRequests(), std::vector<std::string>{"french_chartokenizer_token2id.json"});
    EXPECT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(testsupport::readText(repoFolder() / "tokenizer/french_chartokenizer_token2id.json"),
              "{\"french_chartokenizer_token2id.json\": 1}");
    EXPECT_FALSE(hub.requests().front().header("Authorization"));
    EXPECT_TRUE(log.contains("Magpie TTS models found in cache"));
    EXPECT_TRUE(log.contains("Downloading Magpie tokenizer file: tokenizer/french_chartokenizer_token2id.json"));
    EXPECT_TRUE(log.contains("Fetching magpie tokenizer french_chartokenizer_token2id.json from " +
                             hub.fileURL(repo, "tokenizer/french_chartokenizer_token2id.json")));

    hub.clearRequests();
    MagpieResourceDownloader::ensureAssets({MagpieLanguage::french}, cache.path(), false);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(MagpieDownloads, OneMissingEntryDownloadsTheRepositoryOnce) {
    placeRequiredEntries();
    fs::remove(repoFolder() / "constants");
    std::mutex mutex;
    int reports = 0;
    const auto repoDir = MagpieResourceDownloader::ensureAssets({}, cache.path(), false, [&](const auto&) {
        std::lock_guard lock(mutex);
        ++reports;
    });
    EXPECT_TRUE(fs::is_regular_file(repoDir / "constants/constants.json"));
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(log.contains("Downloading Magpie TTS models from HuggingFace\u2026"));
    EXPECT_EQ(hub.requestsTo(LoopbackHub::listingPath(repo)).size(), 1u);
    // The optional prefill is not part of the repository download, and no language asked for files.
    EXPECT_FALSE(fs::exists(repoDir / "decoder_prefill.mlmodelc"));
    EXPECT_FALSE(fs::exists(repoDir / "tokenizer"));
    EXPECT_TRUE(tokenizerRequests().empty());

    // The repository download's own error ends the call unchanged.
    fs::remove_all(repoFolder());
    hub.addFault(LoopbackHub::listingPath(repo), HubFault::reply(404, "missing"));
    auto failure = [](const auto& call) -> std::string {
        try {
            call();
        } catch (const std::exception& error) {
            return typeid(error).name() + std::string(": ") + error.what();
        }
        return "no error";
    };
    EXPECT_EQ(failure([&] { MagpieResourceDownloader::ensureAssets({}, cache.path(), false); }),
              failure([&] { korvane::DownloadUtils::downloadRepo(korvane::Repo::magpieTts, cache.path()); }));
}

TEST_F(MagpieDownloads, PrefillIsFetchedOnlyWhenWantedAndMayFail) {
    placeRequiredEntries();
    MagpieResourceDownloader::ensureAssets({}, cache.path(), false);
    EXPECT_TRUE(hub.requests().empty());

    hub.addFault(LoopbackHub::listingPath(repo, "decoder_prefill.mlmodelc"), HubFault::reply(500, "down").times(1));
    EXPECT_EQ(MagpieResourceDownloader::ensureAssets({}, cache.path(), true), repoFolder());
    EXPECT_FALSE(fs::exists(repoFolder() / "decoder_prefill.mlmodelc"));
    EXPECT_TRUE(log.contains("Fetching optional decoder_prefill model"));
    const auto lines = log.stderrLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("WARN") != std::string::npos &&
               line.find("decoder_prefill unavailable; falling back to step-by-step prefill: ") != std::string::npos;
    }));

    MagpieResourceDownloader::ensureAssets({}, cache.path(), true);
    EXPECT_EQ(testsupport::readText(repoFolder() / "decoder_prefill.mlmodelc/coremldata.bin"), "header");
}

TEST_F(MagpieDownloads, EachLanguageFetchesItsFilesInOrder) {
    placeRequiredEntries();
    MagpieResourceDownloader::ensureTokenizer(MagpieLanguage::mandarin, repoFolder());
    EXPECT_EQ(tokenizerRequests(), korvane::MagpieTokenizerFiles::files(MagpieLanguage::mandarin));

    hub.clearRequests();
    MagpieResourceDownloader::ensureAssets({MagpieLanguage::english, MagpieLanguage::mandarin, MagpieLanguage::hindi}, cache.path(), false);
    EXPECT_EQ(tokenizerRequests(), (std::vector<std::string>{"english_phoneme_token2id.json", "english_phoneme_phoneme_dict.json",
                                                             "hindi_chartokenizer_token2id.json"}));
}

TEST_F(MagpieDownloads, FailedFileKeepsTheFilesBeforeIt) {
    placeRequiredEntries();
    hub.addFault(LoopbackHub::filePath(repo, "tokenizer/german_phoneme_heteronyms.json"), HubFault::reply(404, "gone").times(1));
    const auto error =
        thrownError<MagpieError>([&] { MagpieResourceDownloader::ensureAssets({MagpieLanguage::german}, cache.path(), false); });
    EXPECT_EQ(error.description(), "Tokenizer data missing for de: german_phoneme_heteronyms.json");
    EXPECT_TRUE(fs::exists(repoFolder() / "tokenizer/german_phoneme_token2id.json"));
    EXPECT_TRUE(fs::exists(repoFolder() / "tokenizer/german_phoneme_phoneme_dict.json"));
    EXPECT_FALSE(fs::exists(repoFolder() / "tokenizer/german_phoneme_heteronyms.json"));
    EXPECT_TRUE(log.contains("Could not fetch Magpie tokenizer file tokenizer/german_phoneme_heteronyms.json: "));

    hub.clearRequests();
    MagpieResourceDownloader::ensureTokenizer(MagpieLanguage::german, repoFolder());
    EXPECT_EQ(tokenizerRequests(), std::vector<std::string>{"german_phoneme_heteronyms.json"});
}

TEST_F(MagpieDownloads, UnwritableFileAndUnresolvableAddress) {
    // "tokenizer" is a plain file, so nothing can be written below it.
    cache.write("magpie-tts/tokenizer", "");
    auto error = thrownError<MagpieError>([&] { MagpieResourceDownloader::ensureTokenizer(MagpieLanguage::hindi, repoFolder()); });
    EXPECT_EQ(error.description(), "Tokenizer data missing for hi: hindi_chartokenizer_token2id.json");

    fs::remove(repoFolder() / "tokenizer");
    korvane::ModelRegistry::setBaseURL("http://127.0.0.1:1/not a url");
    error = thrownError<MagpieError>([&] { MagpieResourceDownloader::ensureTokenizer(MagpieLanguage::hindi, repoFolder()); });
    EXPECT_EQ(error.kind(), MagpieError::Kind::downloadFailed);
    EXPECT_EQ(error.description(),
              "Magpie download failed: failed to resolve HF URL for tokenizer/hindi_chartokenizer_token2id.json: Invalid URL construction: "
              "http://127.0.0.1:1/not a url/Tessaly/magpie-tts-multilingual-357m-coreml/resolve/main/tokenizer/"
              "hindi_chartokenizer_token2id.json");
    korvane::ModelRegistry::setBaseURL(hub.baseURL());
}

TEST_F(MagpieDownloads, DefaultCacheRootIsCreatedInTheHomeFolder) {
    environment.set("HOME", (cache / "home").string());
    const auto repoDir = MagpieResourceDownloader::ensureAssets({MagpieLanguage::french}, std::nullopt, false);
    EXPECT_EQ(repoDir, cache / "home/.cache/korvane/Models/magpie-tts");
    for (const auto& entry : requiredEntries) EXPECT_TRUE(fs::exists(repoDir / entry)) << entry;
    EXPECT_TRUE(fs::exists(repoDir / "tokenizer/french_chartokenizer_token2id.json"));
    EXPECT_EQ(MagpieResourceDownloader::constantsDirectory(repoDir), repoDir / "constants");
    EXPECT_EQ(MagpieResourceDownloader::tokenizerDirectory(repoDir), repoDir / "tokenizer");
}

}  // namespace
