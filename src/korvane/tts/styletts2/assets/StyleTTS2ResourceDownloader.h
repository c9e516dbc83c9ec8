#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "korvane/DownloadUtils.h"

namespace korvane {
class AppLogger;
}

// Makes sure everything StyleTTS2 reads from disk is there, fetching what is missing from the
// model hub: the eight default model bundles and the bucket bundles in <root>/styletts2, the
// English G2P assets in <root>/kokoro and the lexicon in <default root>/kokoro. The root is the
// caller's folder, else ~/.cache/korvane/Models (created on first use). Presence is the only
// cache test: an existing file or folder of the right name is trusted. Failed downloads become
// StyleTTS2Error::downloadFailed; errors making the default root pass through unchanged, and a
// stop ends a call with platform::concurrency::CancellationError.
namespace korvane::StyleTTS2ResourceDownloader {

// Category "StyleTTS2ResourceDownloader".
const AppLogger& logger();

// The model folder <root>/styletts2, after downloading the whole default set when any of its
// bundles is missing.
std::filesystem::path ensureDefaultModels(const std::optional<std::filesystem::path>& directory,
                                          const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});

// The two bucket bundles of length t (64, 128 or 256) in `modelFolder`, fetching each missing
// one from the repository's root; StyleTTS2Error::noBucketAvailable for any other t. Bundles
// fetched before a failure stay.
void ensureBucket(std::int64_t t, const std::filesystem::path& modelFolder, std::stop_token stop = {});

// The G2P encoder, decoder and vocabulary in <root>/kokoro.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory, const DownloadUtils::ProgressHandler& progressHandler = {},
                     std::stop_token stop = {});

// The folder holding "us_lexicon_cache.json", always below the default root.
std::filesystem::path ensureLexiconCache(std::stop_token stop = {});

}  // namespace korvane::StyleTTS2ResourceDownloader
