#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/DownloadUtils.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// The loaded model set of the offline pipeline: four models of the diarizer repository (its
// "offline" variant) and the PLDA psi vector. Copies share the models.
struct OfflineDiarizerModels {
    std::shared_ptr<platform::ml::Model> segmentationModel;
    std::shared_ptr<platform::ml::Model> fbankModel;
    std::shared_ptr<platform::ml::Model> embeddingModel;
    std::shared_ptr<platform::ml::Model> pldaRhoModel;
    std::vector<double> pldaPsi;
    // Seconds the whole load took: download, loading and the parameters file.
    double compilationDuration = 0;

    // The parameters file is outside input; a larger one is refused.
    static constexpr std::size_t maximumParametersFileSize = 16 * 1024 * 1024;
    static constexpr const char* undecodablePsiMessage = "Failed to decode PLDA psi parameters";

    // The package's models folder.
    static std::filesystem::path defaultModelsDirectory();

    // What `load` calls to download and load one group of bundles (DownloadUtils::loadModels
    // unless a test gives another), and its clock.
    struct Dependencies {
        using Loader =
            std::function<DownloadUtils::LoadedModels(Repo, const std::vector<std::string>&, const std::filesystem::path&,
                                                      platform::ml::ComputeUnits, const DownloadUtils::LoadOptions&, std::stop_token)>;
        Loader loadModels;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // Makes sure the repository is in `directory` (default: the models folder), loads
    // segmentation, embedding and PLDA models with all compute units, then the filter bank on the
    // CPU only, each group with one delete-and-retry, and reads the PLDA parameters. The
    // configuration is accepted and not used: the compute units are fixed per model. Throws the
    // loader's errors, OfflineDiarizationError and file errors; a stop ends it with
    // CancellationError.
    static OfflineDiarizerModels load(const std::optional<std::filesystem::path>& directory = std::nullopt,
                                      const std::optional<platform::ml::ModelConfiguration>& configuration = std::nullopt,
                                      const DownloadUtils::ProgressHandler& progressHandler = {}, std::stop_token stop = {},
                                      const Dependencies& dependencies = {});

    // The psi vector from the first "plda-parameters.json" found in the base folder, its
    // repository folder or two older folder names.
    static std::vector<double> loadPLDAPsi(const std::filesystem::path& directory);
    // The psi vector of a parameters file's contents: JSON "tensors" → "psi" → "data_base64",
    // base64 of little-endian 32-bit floats. Throws OfflineDiarizationError::processingFailed,
    // or DecodingError for text that is not JSON.
    static std::vector<double> decodePLDAPsi(std::string_view contents);
};

}  // namespace korvane
