#include "korvane/tts/pockettts/assets/PocketTtsResourceDownloader.h"

#include <string>
#include <system_error>

#include "korvane/AssetDownloader.h"
#include "korvane/CacheFolder.h"
#include "korvane/ModelNames.h"
#include "korvane/ModelRegistry.h"
#include "korvane/Repo.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader+Safetensors.h"
#include "korvane/tts/pockettts/assets/PocketTtsConstantsLoader.h"
#include "korvane/tts/shared/TtsCacheDirectory.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/net/PercentEncoding.h"

namespace korvane::PocketTtsResourceDownloader {

namespace fs = std::filesystem;
namespace names = ModelNames::PocketTTS;

namespace {

constexpr std::string_view bosBeforeVoiceFile = "bos_before_voice.bin";

// What another account put in the cache counts as missing.
bool existsAt(const fs::path& path) { return CacheFolder::holds(path); }

fs::path repositoryFolder(const std::optional<fs::path>& directory) {
    const fs::path base = directory ? *directory : TtsCacheDirectory::ensure();
    return base / PocketTtsConstants::defaultModelsSubdirectory / folderName(Repo::pocketTts);
}

// A voice file holds the prompt and the model's cache for it: a few MB; the cap leaves room.
constexpr std::int64_t maximumVoiceBytes = std::int64_t{64} << 20;

// One GET of a file of the repository, of the length `size` allows; the path is percent-encoded
// here because voice names keep non-ASCII letters.
std::string fetchRepositoryFile(const std::string& repositoryPath, AssetDownloader::BodySize size, const std::string& description,
                                const std::stop_token& stop) {
    const auto url = ModelRegistry::resolveModel(remotePath(Repo::pocketTts), platform::net::percentEncodedPath(repositoryPath));
    return AssetDownloader::fetchData(url, description, DownloadUtils::sharedSession(), logger(), size, stop);
}

bool shouldSkipAsset(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (last == ".DS_Store" || last == "verify.wav") return true;
    if (path.ends_with(".mlpackage") || path.find(".mlpackage/") != std::string::npos) return true;
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        if (std::string_view(path).substr(start, end - start) == "constants") return true;
        start = end + 1;
    }
    return false;
}

// Listing entries must lie below the folder asked for: one outside it would land elsewhere in
// the repository folder (another pack, the encoder).
DownloadUtils::SkipPredicate keptInside(const std::string& folder, bool filterAssets) {
    return [prefix = folder + "/", filterAssets](const std::string& path) {
        if (!path.starts_with(prefix)) throw DownloadUtils::HuggingFaceDownloadError::invalidResponse();
        return filterAssets && shouldSkipAsset(path);
    };
}

void ensureBosBeforeVoice(PocketTtsLanguage language, const fs::path& languageRoot, const std::stop_token& stop) {
    const fs::path constants = languageRoot / names::constantsBinDir;
    const fs::path file = constants / bosBeforeVoiceFile;
    const CacheFolder cache(languageRoot);
    // One float per embedding value: a file of another size is an answer cut or wrong.
    constexpr auto expectedBytes = PocketTtsConstants::embeddingDim * std::int64_t{4};
    if (AssetDownloader::isCached(file, expectedBytes, cache, logger())) return;
    cache.resolve(file);
    cache.createFolders(constants);

    const std::string languageName(rawValue(language));
    const std::string remote =
        repoSubdirectory(language) + "/" + std::string(names::constantsBinDir) + "/" + std::string(bosBeforeVoiceFile);
    logger().info("Backfilling bos_before_voice.bin for cached " + languageName + " pack...");
    const std::string bytes =
        fetchRepositoryFile(remote, AssetDownloader::BodySize::exactly(expectedBytes), "bos_before_voice.bin (" + languageName + ")", stop);
    cache.writeFile(file, bytes);
    logger().info("Wrote bos_before_voice.bin (" + std::to_string(bytes.size()) + " bytes)");
}

void removeUnusedFlowlmVariant(const fs::path& languageRoot, PocketTtsPrecision keeping) {
    const auto unused = names::flowlmStepFile(keeping == PocketTtsPrecision::fp16 ? PocketTtsPrecision::int8 : PocketTtsPrecision::fp16);
    const std::string name(unused);
    const fs::path path = languageRoot / name;
    if (!existsAt(path)) return;
    try {
        CacheFolder(languageRoot).remove(path);
    } catch (const platform::Error& error) {
        logger().warning("Failed to remove unused PocketTTS variant " + name + ": " + error.description());
        return;
    }
    logger().info("Removed unused PocketTTS variant on disk: " + name);
}

}  // namespace

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsResourceDownloader");
    return instance;
}

fs::path ensureModels(PocketTtsLanguage language, const std::optional<fs::path>& directory, PocketTtsPrecision precision,
                      const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path repository = repositoryFolder(directory);
    const std::string subdirectory = repoSubdirectory(language);
    const fs::path languageRoot = repository / subdirectory;
    const std::string languageName(rawValue(language));
    const std::string label = languageName + " (" + std::string(name(precision)) + ")";

    bool complete = true;
    for (const auto& entry : names::requiredModels(precision)) complete = complete && existsAt(languageRoot / entry);
    if (complete) {
        logger().info("PocketTTS " + label + " models found in cache");
        try {
            ensureBosBeforeVoice(language, languageRoot, stop);
        } catch (const platform::concurrency::CancellationError&) {
            throw;
        } catch (const std::exception& error) {
            logger().warning("Failed to backfill bos_before_voice.bin for " + languageName + ": " + platform::describe(error) +
                             ". Cloned-voice v1 prefill will fail until this file is available; shipped snapshot voices are "
                             "unaffected.");
        }
        return languageRoot;
    }

    logger().info("Downloading PocketTTS " + label + " language pack from HuggingFace (" + subdirectory + ")...");
    DownloadUtils::downloadSubdirectory(Repo::pocketTts, subdirectory, repository, progressHandler, keptInside(subdirectory, true),
                                        std::move(stop));
    removeUnusedFlowlmVariant(languageRoot, precision);
    return languageRoot;
}

fs::path ensureMimiEncoder(const std::optional<fs::path>& directory, std::stop_token stop) {
    const fs::path repository = repositoryFolder(directory);
    const std::string encoderName(names::mimiEncoderFile);
    const fs::path encoder = repository / encoderName;
    if (existsAt(encoder)) {
        logger().info("Mimi encoder found in cache");
        return encoder;
    }
    CacheFolder(repository).createFolders(repository);

    logger().info("Downloading Mimi encoder for voice cloning...");
    DownloadUtils::downloadSubdirectory(Repo::pocketTts, encoderName, repository, {}, keptInside(encoderName, false), std::move(stop));
    if (!existsAt(encoder)) throw PocketTTSError::downloadFailed("Failed to download Mimi encoder model");
    return encoder;
}

PocketTtsVoiceData ensureVoice(std::string_view voice, PocketTtsLanguage language, const fs::path& languageRoot, std::stop_token stop) {
    const std::string cleaned = PocketTtsConstantsLoader::cleanedVoiceName(voice);
    if (cleaned.empty()) throw PocketTTSError::processingFailed("Invalid voice name: " + std::string(voice));
    const std::string fileName = cleaned + ".safetensors";
    const fs::path file = languageRoot / names::constantsBinDir / fileName;
    if (existsAt(file)) return PocketTtsConstantsLoader::loadVoice(voice, languageRoot);

    const std::string languageName(rawValue(language));
    const std::string remote = repoSubdirectory(language) + "/" + std::string(names::constantsBinDir) + "/" + fileName;
    const CacheFolder cache(languageRoot);
    cache.resolve(file);
    logger().info("Downloading voice '" + cleaned + "' for " + languageName + " from HuggingFace (" + fileName + ")...");
    const std::string bytes = fetchRepositoryFile(remote, AssetDownloader::BodySize::atMost(maximumVoiceBytes),
                                                  cleaned + " voice prompt (" + languageName + ")", stop);
    // Checked before it is written: a cached file is never fetched again, so an error page or a
    // cut answer must not become one.
    if (bytes.size() > static_cast<std::size_t>(PocketTtsConstantsLoader::maximumFileSize))
        throw PocketTtsConstantsLoader::LoadError::invalidSize(fileName + ": file too large", PocketTtsConstantsLoader::maximumFileSize,
                                                               static_cast<std::int64_t>(bytes.size()));
    (void)PocketTtsConstantsLoader::voiceSnapshot(bytes, cleaned);
    cache.writeFile(file, bytes);
    logger().info("Downloaded voice '" + cleaned + "' (" + std::to_string(bytes.size() / 1024) + " KB)");
    return PocketTtsConstantsLoader::loadVoice(voice, languageRoot);
}

}  // namespace korvane::PocketTtsResourceDownloader
