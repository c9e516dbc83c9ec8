#pragma once

#include <filesystem>
#include <optional>

#include "korvane/Repo.h"
#include "platform/ml/ModelConfiguration.h"

namespace korvane {

class MLModelConfigurationUtils {
public:
    MLModelConfigurationUtils() = delete;

    // Low-precision accumulation allowed, the given compute units.
    static platform::ml::ModelConfiguration defaultConfiguration(platform::ml::ComputeUnits computeUnits);
    // <data home>/Korvane/Models, plus the repository's folder name when one is given.
    // Nothing is created on disk.
    static std::filesystem::path defaultModelsDirectory(std::optional<Repo> repo = std::nullopt);
};

}  // namespace korvane
