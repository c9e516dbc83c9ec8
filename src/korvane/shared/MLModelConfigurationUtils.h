#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "korvane/Repo.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class MLModelConfigurationUtils {
public:
    MLModelConfigurationUtils() = delete;

    // Low-precision accumulation allowed, the given compute units.
    static platform::ml::ModelConfiguration defaultConfiguration(platform::ml::ComputeUnits computeUnits);
    // "cpuOnly", "cpuAndGPU", "all" or "cpuAndNeuralEngine"; "unknown" for any other value.
    static std::string computeUnitsName(platform::ml::ComputeUnits computeUnits);
    // <data home>/Korvane/Models, plus the repository's folder name when one is given.
    // Nothing is created on disk.
    static std::filesystem::path defaultModelsDirectory(std::optional<Repo> repo = std::nullopt);

    // Model sets take a folder that is meant to be the repository's own cache folder; the model
    // loader works in its parent (the models root), under the repository's cache-folder name.
    // The two agree when the folder is so named, as every default folder is.
    static std::filesystem::path modelsRoot(const std::filesystem::path& folder);
    // modelsRoot(folder) / the repository's cache-folder name.
    static std::filesystem::path repositoryFolder(Repo repo, const std::filesystem::path& folder);
    // Removes a cached repository folder with everything in it, when anything is there (a forced
    // download). Throws SystemError when the removal fails.
    static void removeCachedRepository(const std::filesystem::path& folder);
};

}  // namespace korvane
