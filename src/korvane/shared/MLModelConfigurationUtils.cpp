#include "korvane/shared/MLModelConfigurationUtils.h"

#include "platform/sys/StandardPaths.h"

namespace korvane {

platform::ml::ModelConfiguration MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits computeUnits) {
    platform::ml::ModelConfiguration configuration;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    configuration.computeUnits = computeUnits;
    return configuration;
}

std::filesystem::path MLModelConfigurationUtils::defaultModelsDirectory(std::optional<Repo> repo) {
    std::filesystem::path folder = platform::sys::dataHome() / "Korvane" / "Models";
    if (repo) folder /= folderName(*repo);
    return folder;
}

}  // namespace korvane
