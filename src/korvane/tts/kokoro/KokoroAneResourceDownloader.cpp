#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"

#include <system_error>

#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneError.h"
#include "korvane/tts/kokoro/KokoroAneVoicePack.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "platform/net/PercentEncoding.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Unicode.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// Letters, digits and "_": what a voice's file name may hold.
std::string cleanedVoiceName(std::string_view voice) {
    std::string cleaned;
    for (const auto& character : platform::text::graphemeClusters(voice)) {
        if (character == "_" || platform::text::isLetter(character) || platform::text::isDecimalDigit(character)) cleaned += character;
    }
    return cleaned;
}

}  // namespace

const AppLogger& KokoroAneResourceDownloader::logger() {
    static const AppLogger instance("KokoroAneResourceDownloader");
    return instance;
}

bool KokoroAneResourceDownloader::existsAt(const fs::path& path) { return CacheFolder::holds(path); }

fs::path KokoroAneResourceDownloader::defaultModelsDirectory() {
    return TtsCacheDirectory::ensure() / modelsSubdirectory;
}

std::size_t KokoroAneResourceDownloader::fetchFile(const std::string& remotePath, const CacheFolder& cache, const fs::path& destination,
                                                   AssetDownloader::BodySize size, const std::string& description,
                                                   const std::stop_token& stop) {
    cache.resolve(destination);
    const auto url = ModelRegistry::resolveModel(KokoroAneConstants::g2pRemoteRepo, platform::net::percentEncodedPath(remotePath));
    const auto body = AssetDownloader::fetchData(url, description, DownloadUtils::sharedSession(), logger(), size, stop);
    cache.writeFile(destination, body);
    return body.size() / 1024;
}

fs::path KokoroAneResourceDownloader::ensureModels(KokoroAneVariant variant, const std::optional<fs::path>& directory,
                                                   const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path base = directory ? *directory : defaultModelsDirectory();
    const Repo variantRepo = repo(variant);
    const fs::path folder = base / folderName(variantRepo);
    const std::string label = "Kokoro models (" + std::string(rawValue(variant)) + ")";

    bool complete = true;
    for (const auto& name : ModelNames::getRequiredModelNames(variantRepo)) {
        if (!existsAt(folder / name)) {
            complete = false;
            break;
        }
    }
    if (complete) {
        logger().info(label + " found in cache at " + folder.string());
        return folder;
    }
    logger().info("Downloading " + label + " from HuggingFace...");
    DownloadUtils::downloadRepo(variantRepo, base, std::nullopt, progressHandler, std::move(stop));
    return folder;
}

void KokoroAneResourceDownloader::ensureG2PAssets(const std::optional<fs::path>& directory,
                                                  const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path base = directory ? *directory : defaultModelsDirectory();
    const fs::path folder = base / folderName(Repo::kokoro);
    bool complete = true;
    for (const auto& name : ModelNames::G2P::requiredModels()) complete = complete && existsAt(folder / name);
    if (complete) return;
    logger().info("Downloading shared kokoro G2P assets from HuggingFace...");
    DownloadUtils::downloadRepo(Repo::kokoro, base, std::string("g2p-only"), progressHandler, std::move(stop));
}

fs::path KokoroAneResourceDownloader::ensureVoicePack(std::string_view voice, const fs::path& repoDirectory, KokoroAneVariant variant,
                                                      std::stop_token stop) {
    const std::string cleaned = cleanedVoiceName(voice);
    if (cleaned.empty()) throw KokoroAneError::downloadFailed("Invalid voice name: " + std::string(voice));
    const std::string relative = (useVoicesSubdir(variant) ? "voices/" : "") + cleaned + ".bin";
    const fs::path local = repoDirectory / relative;
    const CacheFolder cache(repoDirectory);
    // Every voice pack has exactly this size: a file of another is an answer cut or wrong.
    const auto size = static_cast<std::int64_t>(KokoroAneVoicePack::fileSize);
    if (AssetDownloader::isCached(local, size, cache, logger())) return local;

    cache.createFolders(local.parent_path());

    logger().info("Downloading voice pack '" + cleaned + "' (" + std::string(rawValue(variant)) + ") from HuggingFace...");
    const std::string remotePath = subPath(repo(variant)).value_or("") + "/" + relative;
    const auto kilobytes = fetchFile(remotePath, cache, local, AssetDownloader::BodySize::exactly(size), cleaned + " voice pack", stop);
    logger().info("Downloaded voice pack '" + cleaned + "' (" + std::to_string(kilobytes) + " KB)");
    return local;
}

}  // namespace korvane
