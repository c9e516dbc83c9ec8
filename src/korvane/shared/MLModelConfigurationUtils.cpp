#include "korvane/shared/MLModelConfigurationUtils.h"

#include <system_error>

#include "platform/sys/Error.h"
#include "platform/sys/StandardPaths.h"

namespace korvane {

platform::ml::ModelConfiguration MLModelConfigurationUtils::defaultConfiguration(platform::ml::ComputeUnits computeUnits) {
    platform::ml::ModelConfiguration configuration;
    configuration.allowLowPrecisionAccumulationOnGPU = true;
    configuration.computeUnits = computeUnits;
    return configuration;
}

std::string MLModelConfigurationUtils::computeUnitsName(platform::ml::ComputeUnits computeUnits) {
    using platform::ml::ComputeUnits;
    switch (computeUnits) {
        case ComputeUnits::cpuOnly:
            return "cpuOnly";
        case ComputeUnits::cpuAndGPU:
            return "cpuAndGPU";
        case ComputeUnits::all:
            return "all";
        case ComputeUnits::cpuAndNeuralEngine:
            return "cpuAndNeuralEngine";
    }
    return "unknown";
}

std::filesystem::path MLModelConfigurationUtils::defaultModelsDirectory(std::optional<Repo> repo) {
    std::filesystem::path folder = platform::sys::dataHome() / "Korvane" / "Models";
    if (repo) folder /= folderName(*repo);
    return folder;
}

std::filesystem::path MLModelConfigurationUtils::modelsRoot(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec) absolute = folder;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();  // a trailing separator
    return absolute.parent_path();
}

std::filesystem::path MLModelConfigurationUtils::repositoryFolder(Repo repo, const std::filesystem::path& folder) {
    return modelsRoot(folder) / folderName(repo);
}

void MLModelConfigurationUtils::removeCachedRepository(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::not_found) return;
    std::filesystem::remove_all(folder, ec);
    if (ec) throw platform::SystemError::fromErrno(ec.value(), "Could not remove", folder);
}

}  // namespace korvane
