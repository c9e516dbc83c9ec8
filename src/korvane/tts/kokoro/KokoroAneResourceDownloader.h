#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/AssetDownloader.h"
#include "korvane/DownloadUtils.h"
#include "korvane/tts/kokoro/KokoroAneVariant.h"

namespace korvane {

class AppLogger;
class CacheFolder;

// Makes sure the Kokoro synthesizer's files are on disk before anything loads them: the
// variant's model folder, the shared English G2P assets, further voice packs and the Mandarin
// front end's assets. Folders come through the repository download, single files with one plain
// GET each; nothing is fetched that already exists, and every file is written whole and
// atomically. A stop ends a blocking call with platform::concurrency::CancellationError.
class KokoroAneResourceDownloader {
public:
    KokoroAneResourceDownloader() = delete;

    // The models folder under the synthesis cache folder.
    static constexpr std::string_view modelsSubdirectory = "Models";

    // Category "KokoroAneResourceDownloader".
    static const AppLogger& logger();

    // The variant folder below `directory` (default: the synthesis cache's models folder),
    // downloading the variant's repository when any of its required files is missing. Throws the
    // repository download's and the file system's errors.
    static std::filesystem::path ensureModels(KokoroAneVariant variant,
                                              const std::optional<std::filesystem::path>& directory = std::nullopt,
                                              const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // The English grapheme-to-phoneme files in "kokoro" below `directory`.
    static void ensureG2PAssets(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // The voice file of `voice` in the variant folder, fetched when missing. Only letters,
    // digits and "_" of the name are used; a name without any throws KokoroAneError::downloadFailed.
    // Throws AssetDownloader::Error for an answer outside 2xx, and address, network and file errors.
    static std::filesystem::path ensureVoicePack(std::string_view voice, const std::filesystem::path& repoDirectory,
                                                 KokoroAneVariant variant, std::stop_token stop = {});

    // The pinyin dictionaries in "g2p" of the Mandarin variant folder; throws like ensureVoicePack
    // (files fetched before a failure stay). The progress handler is not used.
    static std::filesystem::path ensureMandarinG2P(const std::filesystem::path& repoDirectory,
                                                   const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // The segmentation tables in "g2p"; nothing, with a warning, when they cannot be had.
    // Never throws: a stop, too, is logged and gives nothing.
    static std::optional<std::filesystem::path> ensureMandarinJiebaHmm(const std::filesystem::path& repoDirectory,
                                                                       std::stop_token stop = {});
    // The polyphone model's text files in "g2pw" (its compiled model comes with the repository);
    // nothing, with an info line, when any of them is missing. Never throws.
    static std::optional<std::filesystem::path> ensureMandarinG2pw(const std::filesystem::path& repoDirectory, std::stop_token stop = {});

private:
    static std::filesystem::path defaultModelsDirectory();
    // One GET of a path of the Kokoro repository, of the length `size` allows, written atomically
    // to `destination` inside `cache`; returns the size in whole KB.
    static std::size_t fetchFile(const std::string& remotePath, const CacheFolder& cache, const std::filesystem::path& destination,
                                 AssetDownloader::BodySize size, const std::string& description, const std::stop_token& stop);
    static bool existsAt(const std::filesystem::path& path);

    // Mandarin files fetched one after another from one folder of the repository.
    struct AssetGroup {
        std::vector<std::string_view> files;
        std::string_view remoteSubdir;
        std::string description;   // + " " + file: the resource in errors and the debug line
        std::string announcement;  // + " '" + file + "' from ...", logged before a fetch; empty: nothing
    };
    // Fetches each file of the group missing from `folder` (inside `cache`); the first failure is
    // thrown with `current` naming its file.
    static void fetchMissing(const AssetGroup& group, const CacheFolder& cache, const std::filesystem::path& folder,
                             const std::stop_token& stop, std::string& current);
};

}  // namespace korvane
