#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "korvane/DownloadUtils.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// The chunked diarizer's loaded segmentation and embedding models. Copies share the models.
struct DiarizerModels {
    using ProgressHandler = DownloadUtils::ProgressHandler;

    std::shared_ptr<const platform::ml::Model> segmentationModel;
    std::shared_ptr<const platform::ml::Model> embeddingModel;
    // Seconds until both were ready, download and loading included.
    double compilationDuration = 0;

    // Makes sure both models are in the cache folder (default: defaultModelsDirectory()) and loads
    // them; after a failed load the cache is deleted and everything runs once more.
    static DiarizerModels download(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                   const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                   const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    static DiarizerModels load(const std::optional<std::filesystem::path>& directory = std::nullopt,
                               const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                               const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    static DiarizerModels downloadIfNeeded(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                           const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                           const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // Two compiled bundles the caller already has; nothing is downloaded.
    static DiarizerModels load(const std::filesystem::path& localSegmentationModel, const std::filesystem::path& localEmbeddingModel,
                               const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt);

    // <data home>/Korvane/Models/speaker-diarization.
    static std::filesystem::path defaultModelsDirectory();
    // CPU and Neural Engine when the environment has CI, else all compute units.
    static platform::ml::ModelConfiguration defaultConfiguration();
    static const std::set<std::string>& requiredModelNames();
};

}  // namespace korvane
