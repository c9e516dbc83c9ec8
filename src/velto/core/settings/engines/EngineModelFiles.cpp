#include "velto/core/settings/engines/EngineModelFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "korvane/Repo.h"
#include "korvane/asr/parakeet/tdt/AsrModels.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "velto/core/engines/ParakeetStreamingEngine.h"

namespace velto {

namespace fs = std::filesystem;

std::optional<fs::path> EngineModelFiles::folder(EnginePreference engine) {
    switch (engine) {
        case EnginePreference::appleSpeech:
            return std::nullopt;
        case EnginePreference::parakeetTdtV3:
            return korvane::MLModelConfigurationUtils::defaultModelsDirectory(korvane::Repo::parakeetV3);
        case EnginePreference::parakeetStreaming:
            return ParakeetStreamingEngine::modelCacheDirectory();
    }
    return std::nullopt;
}

bool EngineModelFiles::isPresent(EnginePreference engine) {
    switch (engine) {
        case EnginePreference::appleSpeech:
            return true;
        case EnginePreference::parakeetTdtV3:
            return korvane::AsrModels::modelsExist(*folder(engine));
        case EnginePreference::parakeetStreaming:
            return ParakeetStreamingEngine::isModelDownloaded();
    }
    return false;
}

ModelStatus EngineModelFiles::status(EnginePreference engine) {
    if (engine == EnginePreference::appleSpeech) return ModelStatus::builtIn();
    if (!isPresent(engine)) return ModelStatus::notDownloaded();
    constexpr std::int64_t mebibyte = 1 << 20;
    return ModelStatus::downloaded(directorySize(*folder(engine)) / mebibyte);
}

std::int64_t EngineModelFiles::directorySize(const fs::path& folder) {
    // Depth first, each entry looked up relative to its open folder, so no
    // path is resolved twice; only the folders on the way down stay open.
    std::int64_t total = 0;
    std::vector<DIR*> path;
    auto descend = [&](int parent, const char* name) {
        const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) return;
        if (DIR* stream = fdopendir(descriptor)) {
            path.push_back(stream);
        } else {
            close(descriptor);
        }
    };
    descend(AT_FDCWD, folder.c_str());
    while (!path.empty()) {
        DIR* stream = path.back();
        const dirent* entry = readdir(stream);
        if (!entry) {
            closedir(stream);
            path.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (entry->d_type == DT_DIR) {
            descend(dirfd(stream), name);
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(stream), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            descend(dirfd(stream), name);
        } else if (S_ISREG(info.st_mode)) {
            total += info.st_size;
        }
    }
    return total;
}

void EngineModelFiles::removeModelFiles(EnginePreference engine) {
    const auto target = folder(engine);
    if (!target) return;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*target, error))) return;
    // A link in place of the folder goes, not what it points to.
    fs::remove_all(*target);
}

}  // namespace velto
