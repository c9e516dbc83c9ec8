#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"

#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/shared/LexiconAssetCache.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "platform/concurrency/Cancellation.h"

namespace korvane::StyleTTS2ResourceDownloader {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lexiconFile = "us_lexicon_cache.json";

bool allPresent(const fs::path& folder, const std::set<std::string>& names) {
    for (const auto& name : names)
        if (!CacheFolder::holds(folder / name)) return false;
    return true;
}

fs::path defaultCacheRoot() { return CacheFolder::createPrivate(TtsCacheDirectory::ensure() / "Models"); }

// Runs a download, turning its failure into downloadFailed with `prefix` before the error's text.
// A stop is no download failure and passes as it is.
template <typename Download>
void downloading(const std::string& prefix, Download&& download) {
    try {
        download();
    } catch (const platform::concurrency::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw StyleTTS2Error::downloadFailed(prefix + platform::describe(error));
    }
}

}  // namespace

const AppLogger& logger() {
    static const AppLogger instance("StyleTTS2ResourceDownloader");
    return instance;
}

fs::path ensureDefaultModels(const std::optional<fs::path>& directory, const DownloadUtils::ProgressHandler& progressHandler,
                             std::stop_token stop) {
    const fs::path root = directory ? *directory : defaultCacheRoot();
    const fs::path modelFolder = root / folderName(Repo::styletts2);
    if (allPresent(modelFolder, ModelNames::StyleTTS2::requiredModels())) {
        logger().info("StyleTTS2 default models found in cache at " + modelFolder.string());
        return modelFolder;
    }
    logger().info("Downloading StyleTTS2 LibriTTS models (iteration_3) from HuggingFace\u2026");
    downloading("", [&] { DownloadUtils::downloadRepo(Repo::styletts2, root, std::nullopt, progressHandler, std::move(stop)); });
    return modelFolder;
}

void ensureBucket(std::int64_t t, const fs::path& modelFolder, std::stop_token stop) {
    const bool representable = t >= 0 && t <= std::numeric_limits<int>::max();
    const auto bundles = representable ? ModelNames::StyleTTS2::bucketModels(static_cast<int>(t)) : std::set<std::string>{};
    if (bundles.empty()) throw StyleTTS2Error::noBucketAvailable(t);
    std::vector<std::string> missing;
    for (const auto& bundle : bundles)
        if (!CacheFolder::holds(modelFolder / bundle)) missing.push_back(bundle);
    if (missing.empty()) return;

    const std::string bucket = std::to_string(t);
    logger().info("Fetching StyleTTS2 bucket T=" + bucket + " (" + std::to_string(missing.size()) + " bundles)");
    for (const auto& bundle : missing) {
        downloading("bucket T=" + bucket + " bundle " + bundle + " \u2014 ",
                    [&] { DownloadUtils::downloadSubdirectory(Repo::styletts2, bundle, modelFolder, {}, {}, stop); });
    }
}

void ensureG2PAssets(const std::optional<fs::path>& directory, const DownloadUtils::ProgressHandler& progressHandler,
                     std::stop_token stop) {
    const fs::path root = directory ? *directory : defaultCacheRoot();
    if (allPresent(root / folderName(Repo::kokoro), ModelNames::G2P::requiredModels())) return;
    logger().info("Downloading kokoro G2P CoreML assets (g2p-only variant) from HuggingFace\u2026");
    downloading("kokoro G2P assets: ",
                [&] { DownloadUtils::downloadRepo(Repo::kokoro, root, std::string("g2p-only"), progressHandler, std::move(stop)); });
}

fs::path ensureLexiconCache(std::stop_token stop) {
    const fs::path root = defaultCacheRoot();
    const fs::path folder = root / folderName(Repo::kokoro);
    CacheFolder(root).createFolders(folder);
    const fs::path destination = folder / lexiconFile;
    if (CacheFolder::holds(destination)) return folder;
    downloading(std::string(lexiconFile) + ": ", [&] {
        // Tens of MB of JSON: streamed to disk, with the cap its reader applies.
        const AssetDownloader::Descriptor descriptor(
            {.description = std::string(lexiconFile),
             .remoteURL = ModelRegistry::resolveModel(remotePath(Repo::kokoro), lexiconFile),
             .destinationURL = destination,
             .skipIfExists = true,
             .transferMode = AssetDownloader::TransferMode::file(AssetDownloader::defaultFileMover),
             .cacheRoot = folder,
             .maximumBytes = static_cast<std::int64_t>(LexiconAssetCache::maximumFileSize)});
        AssetDownloader::ensure(descriptor, DownloadUtils::sharedSession(), logger(), std::move(stop));
    });
    return folder;
}

}  // namespace korvane::StyleTTS2ResourceDownloader
