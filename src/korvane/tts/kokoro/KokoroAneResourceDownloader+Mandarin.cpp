// The Mandarin front end's single files: pinyin dictionaries, segmentation tables and the
// polyphone model's text files.
#include <exception>
#include <system_error>

#include "korvane/CacheFolder.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/tts/kokoro/KokoroAneConstants.h"
#include "korvane/tts/kokoro/KokoroAneResourceDownloader.h"

namespace korvane {

namespace fs = std::filesystem;
namespace C = KokoroAneConstants;

namespace {

const std::string assetsSource = std::string(C::g2pRemoteRepo) + "/" + std::string(C::g2pRemoteSubdir) + "/...";

// The Mandarin dictionaries, segmentation tables and polyphone texts are held in memory: the
// largest, the phrase dictionary, is some MB, and this leaves it room to grow.
constexpr std::int64_t maximumAssetBytes = std::int64_t{64} << 20;

// The folder with its parents; the error when it cannot be made.
std::optional<platform::SystemError> createFolder(const CacheFolder& cache, const fs::path& folder) {
    try {
        cache.createFolders(folder);
    } catch (const platform::SystemError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

void KokoroAneResourceDownloader::fetchMissing(const AssetGroup& group, const CacheFolder& cache, const fs::path& folder,
                                               const std::stop_token& stop, std::string& current) {
    for (std::string_view name : group.files) {
        current = name;
        if (existsAt(folder / current)) continue;
        if (!group.announcement.empty()) logger().info(group.announcement + " '" + current + "' from " + assetsSource);
        const auto kilobytes = fetchFile(std::string(group.remoteSubdir) + "/" + current, cache, folder / current,
                                         AssetDownloader::BodySize::atMost(maximumAssetBytes), group.description + " " + current, stop);
        logger().info("Cached " + current + " (" + std::to_string(kilobytes) + " KB)");
    }
}

fs::path KokoroAneResourceDownloader::ensureMandarinG2P(const fs::path& repoDirectory, const DownloadUtils::ProgressHandler&,
                                                        std::stop_token stop) {
    const CacheFolder cache(repoDirectory);
    const fs::path folder = repoDirectory / C::g2pSubdir;
    if (auto error = createFolder(cache, folder)) throw *error;
    const AssetGroup dictionaries{
        {C::g2pPinyinPhrasesFile, C::g2pPinyinSingleFile}, C::g2pRemoteSubdir, "Mandarin G2P asset", "Downloading Mandarin G2P asset"};
    std::string current;
    fetchMissing(dictionaries, cache, folder, stop, current);
    return folder;
}

std::optional<fs::path> KokoroAneResourceDownloader::ensureMandarinJiebaHmm(const fs::path& repoDirectory, std::stop_token stop) {
    const CacheFolder cache(repoDirectory);
    const fs::path folder = repoDirectory / C::g2pSubdir;
    if (auto error = createFolder(cache, folder)) {
        logger().warning("Could not create jieba HMM cache dir: " + error->description());
        return std::nullopt;
    }
    const AssetGroup tables{{C::jiebaHmmStartFile, C::jiebaHmmTransFile, C::jiebaHmmEmitFile},
                            C::g2pRemoteSubdir,
                            "jieba HMM asset",
                            "Downloading jieba HMM asset"};
    std::string current;
    try {
        fetchMissing(tables, cache, folder, stop, current);
    } catch (...) {
        logger().warning("Jieba HMM asset '" + current + "' unavailable (" + platform::describe(std::current_exception()) +
                         "); HMM segmentation disabled.");
        return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> KokoroAneResourceDownloader::ensureMandarinG2pw(const fs::path& repoDirectory, std::stop_token stop) {
    const CacheFolder cache(repoDirectory);
    const fs::path folder = repoDirectory / C::g2pwSubdir;
    if (auto error = createFolder(cache, folder)) {
        logger().info("g2pW assets unavailable (could not create cache dir: " + error->description() + ")");
        return std::nullopt;
    }
    const AssetGroup polyphoneFiles{{C::g2pwVocabFile, C::g2pwPolyphonicCharsFile}, C::g2pwRemoteSubdir, "Mandarin g2pW asset", ""};
    std::string current;
    try {
        fetchMissing(polyphoneFiles, cache, folder, stop, current);
    } catch (...) {
        logger().info("g2pW asset '" + current + "' unavailable (" + platform::describe(std::current_exception()) +
                      ") \u2014 Mandarin G2P will run dict-only");
        return std::nullopt;
    }
    const fs::path bundle = folder / C::g2pwModelBundle;
    if (!existsAt(bundle)) {
        logger().info("g2pW CoreML bundle missing at " + bundle.string() + " \u2014 Mandarin G2P will run dict-only");
        return std::nullopt;
    }
    return folder;
}

}  // namespace korvane
