#include <system_error>

#include "korvane/ModelNames.h"
#include "korvane/Repo.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/desktop/DesktopLog.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

namespace velto {

namespace fs = std::filesystem;

namespace {

bool existsAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

void removeIgnoringErrors(const fs::path& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        platform::desktop::logDesktop(platform::log::OsLogType::info, "ParakeetStreamingEngine",
                                      "Could not remove " + path.string() + ": " + error.message());
}

fs::path metadataFile() {
    return ParakeetStreamingEngine::modelCacheDirectory() / korvane::ModelNames::NemotronStreaming::metadata;
}

fs::path encoderBundle() {
    return ParakeetStreamingEngine::modelCacheDirectory() / korvane::ModelNames::NemotronStreaming::encoderInt8File;
}

}  // namespace

fs::path ParakeetStreamingEngine::modelCacheDirectory() {
    // Where the package's download of the 1120 ms set puts it.
    return korvane::MLModelConfigurationUtils::defaultModelsDirectory(korvane::Repo::nemotronStreaming1120);
}

bool ParakeetStreamingEngine::isModelDownloaded() {
    return existsAt(metadataFile()) && existsAt(encoderBundle());
}

void ParakeetStreamingEngine::clearCacheDirectory() {
    const fs::path folder = modelCacheDirectory();
    if (existsAt(folder)) removeIgnoringErrors(folder);
    if (!isModelDownloaded()) return;
    removeIgnoringErrors(metadataFile());
    removeIgnoringErrors(encoderBundle());
}

}  // namespace velto
