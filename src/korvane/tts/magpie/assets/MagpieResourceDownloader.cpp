#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"

#include <algorithm>
#include <system_error>

#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieTokenizerFiles.h"
#include "korvane/tts/magpie/pipeline/preprocess/tokenizers/MagpieDictionaryFile.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/sys/Error.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("MagpieResourceDownloader");
    return instance;
}

fs::path defaultCacheRoot() { return CacheFolder::createPrivate(TtsCacheDirectory::ensure() / "Models"); }

void fetchPrefill(const fs::path& repo, std::stop_token stop) {
    const std::string prefill(MagpieConstants::Files::decoderPrefill);
    if (CacheFolder::holds(repo / prefill)) return;
    logger().info("Fetching optional decoder_prefill model");
    try {
        DownloadUtils::downloadSubdirectory(Repo::magpieTts, prefill, repo, {}, {}, std::move(stop));
    } catch (const platform::concurrency::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        logger().warning("decoder_prefill unavailable; falling back to step-by-step prefill: " + platform::describe(error));
    }
}

}  // namespace

fs::path MagpieResourceDownloader::constantsDirectory(const fs::path& repoDirectory) {
    return repoDirectory / MagpieConstants::Files::constantsDir;
}

fs::path MagpieResourceDownloader::tokenizerDirectory(const fs::path& repoDirectory) {
    return repoDirectory / MagpieConstants::Files::tokenizerDir;
}

fs::path MagpieResourceDownloader::ensureAssets(const std::set<MagpieLanguage>& languages, const std::optional<fs::path>& directory,
                                                bool includePrefill, const DownloadUtils::ProgressHandler& progressHandler,
                                                std::stop_token stop) {
    const fs::path base = directory ? *directory : defaultCacheRoot();
    const fs::path repo = base / folderName(Repo::magpieTts);

    const auto& required = ModelNames::Magpie::requiredModels();
    if (std::all_of(required.begin(), required.end(), [&](const std::string& name) { return CacheFolder::holds(repo / name); })) {
        logger().info("Magpie TTS models found in cache");
    } else {
        logger().info("Downloading Magpie TTS models from HuggingFace\u2026");
        DownloadUtils::downloadRepo(Repo::magpieTts, base, std::nullopt, progressHandler, stop);
    }
    if (includePrefill) fetchPrefill(repo, stop);
    for (const MagpieLanguage language : languages) ensureTokenizer(language, repo, stop);
    return repo;
}

void MagpieResourceDownloader::ensureTokenizer(MagpieLanguage language, const fs::path& repoDirectory, std::stop_token stop) {
    const fs::path folder = tokenizerDirectory(repoDirectory);
    const CacheFolder cache(repoDirectory);
    if (!CacheFolder::holds(folder)) cache.createFolders(folder);
    const std::string code(rawValue(language));
    for (const auto& name : MagpieTokenizerFiles::files(language)) {
        const fs::path destination = folder / name;
        if (CacheFolder::holds(destination)) continue;
        cache.resolve(destination);
        const std::string path = std::string(MagpieConstants::Files::tokenizerDir) + "/" + name;
        logger().info("Downloading Magpie tokenizer file: " + path);

        std::optional<platform::net::Url> url;
        try {
            url = ModelRegistry::resolveModel(MagpieConstants::huggingFaceRepo, path);
        } catch (const ModelRegistry::Error& error) {
            throw MagpieError::downloadFailed("failed to resolve HF URL for " + path + ": " + error.description());
        }
        try {
            // The tokenizer's dictionaries are read whole with the same cap.
            const std::string body = AssetDownloader::fetchData(
                *url, "magpie tokenizer " + name, DownloadUtils::sharedSession(), logger(),
                AssetDownloader::BodySize::atMost(static_cast<std::int64_t>(MagpieDictionaryFile::maximumFileBytes)), stop);
            cache.writeFile(destination, body);
        } catch (const platform::concurrency::CancellationError&) {
            throw;
        } catch (const platform::Error& error) {
            // The caller sees which file is missing; the cause is kept in the log.
            logger().warning("Could not fetch Magpie tokenizer file " + path + ": " + error.description());
            throw MagpieError::tokenizerDataMissing(code, name);
        }
    }
}

}  // namespace korvane
