#include "korvane/tts/supertonic3/Supertonic3ResourceDownloader.h"

#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/Repo.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "platform/sys/Error.h"

namespace korvane::Supertonic3ResourceDownloader {

namespace fs = std::filesystem;

const AppLogger& logger() {
    static const AppLogger instance("Supertonic3ResourceDownloader");
    return instance;
}

fs::path defaultModelsRoot() {
    return CacheFolder::createPrivate(TtsCacheDirectory::ensure() / "Models");
}

fs::path ensureModels(const std::optional<fs::path>& directory, const DownloadUtils::ProgressHandler& progressHandler,
                      std::stop_token stop) {
    const fs::path root = directory ? *directory : defaultModelsRoot();
    const fs::path folder = root / folderName(Repo::supertonic3);
    bool complete = true;
    for (const auto& entry : ModelNames::Supertonic3::requiredFiles()) complete = complete && CacheFolder::holds(folder / entry);
    if (complete) {
        logger().info("Supertonic-3 assets found in cache at " + folder.string());
        return folder;
    }
    logger().info("Downloading Supertonic-3 CoreML assets from HuggingFace\u2026");
    try {
        DownloadUtils::downloadRepo(Repo::supertonic3, root, std::nullopt, progressHandler, std::move(stop));
    } catch (const platform::concurrency::CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw Supertonic3Error::downloadFailed(platform::describe(error));
    }
    return folder;
}

}  // namespace korvane::Supertonic3ResourceDownloader
