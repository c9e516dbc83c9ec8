#include <algorithm>
#include <chrono>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/DownloadUtils.h"
#include "korvane/ModelNames.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/SystemInfo.h"
#include "platform/ml/Model.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* cocoaDomain = "NSCocoaErrorDomain";
constexpr long fileNoSuchFile = 4;
constexpr long fileReadCorruptFile = 259;

// What another account put in the cache counts as missing.
bool existsAt(const fs::path& path) { return CacheFolder::holds(path); }

}  // namespace

DownloadUtils::LoadedModels DownloadUtils::loadModelsOnce(Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
                                                          platform::ml::ComputeUnits computeUnits, const LoadOptions& options,
                                                          std::stop_token stop) {
    const std::optional<std::string>& variant = options.variant;
    const ProgressHandler& progressHandler = options.progressHandler;
    SystemInfo::logOnce(logger());
    CacheFolder::createPrivate(directory);
    std::error_code ec;

    fs::path repoFolder = directory / folderName(repo);
    auto required = ModelNames::getRequiredModelNames(repo, variant ? std::optional<std::string_view>(*variant) : std::nullopt);
    bool complete = std::all_of(required.begin(), required.end(), [&](const std::string& name) { return existsAt(repoFolder / name); });
    if (!complete) {
        logger().info("Models not found in cache at " + repoFolder.string());
        downloadRepo(repo, directory, variant, progressHandler, stop);
    } else {
        logger().info("Found " + folderName(repo) + " locally, no download needed");
        if (progressHandler) progressHandler({0.5, DownloadPhase::downloading(0, 0)});
    }

    auto configuration = MLModelConfigurationUtils::defaultConfiguration(computeUnits);
    LoadedModels models;
    const double count = static_cast<double>(modelNames.size());
    for (std::size_t i = 0; i < modelNames.size(); ++i) {
        const std::string& name = modelNames[i];
        fs::path path = repoFolder / name;
        if (!existsAt(path)) throw platform::SystemError(cocoaDomain, fileNoSuchFile, "Model file not found: " + name, path);
        if (!fs::is_directory(path, ec)) throw platform::SystemError(cocoaDomain, fileReadCorruptFile, "Model path is not a directory: " + name, path);
        if (!existsAt(path / "coremldata.bin")) {
            logger().error("Missing coremldata.bin in " + name);
            throw platform::SystemError(cocoaDomain, fileReadCorruptFile, "Missing coremldata.bin in model: " + name, path / "coremldata.bin");
        }
        platform::concurrency::throwIfCancelled(stop);
        if (progressHandler) progressHandler({0.5 + static_cast<double>(i) * 0.5 / count, DownloadPhase::compiling(name)});

        auto start = std::chrono::steady_clock::now();
        models[name] = platform::ml::Model::load(path, configuration);
        double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        logger().info("Compiled model " + name + " in " + platform::text::formatFixed(milliseconds, 2) + " ms :: " + SystemInfo::summary());
    }
    if (progressHandler) progressHandler({1.0, DownloadPhase::compiling("")});
    return models;
}

DownloadUtils::LoadedModels DownloadUtils::loadModels(Repo repo, const std::vector<std::string>& modelNames, const fs::path& directory,
                                                      platform::ml::ComputeUnits computeUnits, const LoadOptions& options,
                                                      std::stop_token stop) {
    SystemInfo::logOnce(logger());
    try {
        return loadModelsOnce(repo, modelNames, directory, computeUnits, options, stop);
    } catch (const std::exception& error) {
        // The caller gave up: the cache is not at fault, so it stays.
        if (stop.stop_requested() || dynamic_cast<const platform::concurrency::CancellationError*>(&error)) throw;
        logger().warning("First load failed: " + platform::describe(error));
    }
    logger().info("Deleting cache and re-downloading\u2026");
    fs::path repoFolder = directory / folderName(repo);
    std::error_code ec;
    auto removed = fs::remove_all(repoFolder, ec);
    if (ec) {
        logger().warning("Failed to delete cache: " + platform::SystemError::fromErrno(ec.value(), "Could not remove", repoFolder).description());
        logger().info("Will attempt to overwrite during re-download");
    } else if (removed > 0) {
        logger().info("Successfully deleted corrupted cache at " + repoFolder.string());
    }
    return loadModelsOnce(repo, modelNames, directory, computeUnits, options, stop);
}

void DownloadUtils::clearModelCache(Repo repo, const fs::path& directory) {
    std::error_code ignored;
    fs::remove_all(directory / folderName(repo), ignored);
}

void DownloadUtils::clearAllModelCaches() {
    std::error_code ignored;
    fs::remove_all(MLModelConfigurationUtils::defaultModelsDirectory(), ignored);
    fs::remove_all(platform::sys::homeDirectory() / ".cache/korvane/Models", ignored);
    logger().info("All model caches cleared");
}

}  // namespace korvane
