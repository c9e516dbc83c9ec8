#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "korvane/DownloadUtils.h"

namespace korvane {
class AppLogger;
}

namespace korvane::Supertonic3ResourceDownloader {

// Category "Supertonic3ResourceDownloader".
const AppLogger& logger();

// ~/.cache/korvane/Models, created with its parents when missing. Throws platform::SystemError.
std::filesystem::path defaultModelsRoot();

// The repository folder (models root + "supertonic-3"), the whole repository downloaded into it
// first unless all six entries are there already (their contents are not examined). Throws
// Supertonic3Error::downloadFailed for any download failure, and the file system's error when the
// default root cannot be made. A stop ends a download with platform::concurrency::CancellationError.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {});

}  // namespace korvane::Supertonic3ResourceDownloader
