#include "korvane/diarizer/core/DiarizerModels.h"

#include <chrono>

#include "korvane/ModelNames.h"
#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/SystemInfo.h"
#include "platform/ml/Model.h"
#include "platform/sys/Environment.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("DiarizerModels");
    return instance;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

DiarizerModels DiarizerModels::download(const std::optional<fs::path>& directory,
                                        const std::optional<platform::ml::ModelConfiguration>& configuration,
                                        const ProgressHandler& progressHandler, std::stop_token stop) {
    logger().info("Checking for diarizer models...");
    const auto start = std::chrono::steady_clock::now();
    const fs::path folder = directory ? *directory : defaultModelsDirectory();
    const auto settings = configuration ? *configuration : defaultConfiguration();
    SystemInfo::logOnce(DownloadUtils::logger());

    // The loader appends the repository's folder itself; a failed first load deletes that folder
    // and loads once more.
    const std::vector<std::string> names(requiredModelNames().begin(), requiredModelNames().end());
    auto models = DownloadUtils::loadModels(Repo::diarizer, names, folder.parent_path(), settings.computeUnits,
                                            {.progressHandler = progressHandler}, stop);
    auto segmentation = models.find(std::string(ModelNames::Diarizer::segmentationFile));
    auto embedding = models.find(std::string(ModelNames::Diarizer::embeddingFile));
    if (segmentation == models.end() || embedding == models.end() || !segmentation->second || !embedding->second) {
        throw DiarizerError::modelDownloadFailed();
    }
    return DiarizerModels{segmentation->second, embedding->second, secondsSince(start)};
}

DiarizerModels DiarizerModels::load(const std::optional<fs::path>& directory,
                                    const std::optional<platform::ml::ModelConfiguration>& configuration,
                                    const ProgressHandler& progressHandler, std::stop_token stop) {
    return download(directory ? *directory : defaultModelsDirectory(), configuration, progressHandler, stop);
}

DiarizerModels DiarizerModels::downloadIfNeeded(const std::optional<fs::path>& directory,
                                                const std::optional<platform::ml::ModelConfiguration>& configuration,
                                                const ProgressHandler& progressHandler, std::stop_token stop) {
    return download(directory, configuration, progressHandler, stop);
}

DiarizerModels DiarizerModels::load(const fs::path& localSegmentationModel, const fs::path& localEmbeddingModel,
                                    const std::optional<platform::ml::ModelConfiguration>& configuration) {
    logger().info("Loading predownloaded models");
    const auto settings = configuration ? *configuration : defaultConfiguration();
    const auto start = std::chrono::steady_clock::now();
    auto segmentation = platform::ml::Model::load(localSegmentationModel, settings);
    auto embedding = platform::ml::Model::load(localEmbeddingModel, settings);
    return DiarizerModels{std::move(segmentation), std::move(embedding), secondsSince(start)};
}

fs::path DiarizerModels::defaultModelsDirectory() {
    return MLModelConfigurationUtils::defaultModelsDirectory(Repo::diarizer);
}

platform::ml::ModelConfiguration DiarizerModels::defaultConfiguration() {
    const bool ci = platform::sys::environmentValue("CI").has_value();
    return MLModelConfigurationUtils::defaultConfiguration(ci ? platform::ml::ComputeUnits::cpuAndNeuralEngine
                                                              : platform::ml::ComputeUnits::all);
}

const std::set<std::string>& DiarizerModels::requiredModelNames() {
    return ModelNames::Diarizer::requiredModels();
}

}  // namespace korvane
