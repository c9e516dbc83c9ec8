#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "korvane/DownloadUtils.h"
#include "korvane/Repo.h"
#include "korvane/asr/parakeet/tdt/AsrModelVersion.h"
#include "korvane/asr/parakeet/tdt/AsrModelsError.h"
#include "platform/ml/ModelConfiguration.h"
#include "platform/ml/PredictionOptions.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// A loaded batch model set: the compiled models of one version, the configuration they were
// loaded with and the token vocabulary. Copies share the model objects.
//
// Operations given a model folder work in the version folder beside it: the folder's parent
// joined with the version's cache folder name ("parakeet-tdt-0.6b-v3" for v3), so a folder of
// any name is read and filled at that sibling.
struct AsrModels {
    using Model = std::shared_ptr<platform::ml::Model>;
    using Vocabulary = std::unordered_map<int, std::string>;
    using ProgressHandler = DownloadUtils::ProgressHandler;

    Model encoder;  // null for the fused tdtCtc110m
    Model preprocessor;
    Model decoder;
    Model joint;
    Model ctcHead;  // only for tdtCtc110m, and only when one was found
    platform::ml::ModelConfiguration configuration;
    Vocabulary vocabulary;
    AsrModelVersion version = AsrModelVersion::v3;

    // False only for tdtCtc110m, whose preprocessor also encodes.
    bool usesSplitFrontend() const { return version != AsrModelVersion::tdtCtc110m; }
    // The four v2 model files.
    static const std::set<std::string>& requiredModelNames();

    // Makes sure every model file of the version is present and loads (fetching and, after a
    // failed load, fetching again); returns the folder (the destination, or the version's cache
    // folder). With `force` the version folder is removed first. Fetch failures pass through.
    static std::filesystem::path download(const std::optional<std::filesystem::path>& destination, bool force, AsrModelVersion version,
                                          ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler = {},
                                          std::stop_token stop = {});
    // Loads the version's models and vocabulary (the configuration defaults to defaultConfiguration()).
    static AsrModels load(const std::filesystem::path& folder, const std::optional<platform::ml::ModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler = {},
                          std::stop_token stop = {});
    static AsrModels downloadAndLoad(const std::optional<std::filesystem::path>& destination,
                                     const std::optional<platform::ml::ModelConfiguration>& configuration, AsrModelVersion version,
                                     ParakeetEncoderPrecision encoderPrecision, const ProgressHandler& progressHandler = {},
                                     std::stop_token stop = {});
    // From the version's cache folder, int8 encoder.
    static AsrModels loadFromCache(const std::optional<platform::ml::ModelConfiguration>& configuration, AsrModelVersion version,
                                   const ProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // v3 with the int8 encoder, from the folder or the v3 cache folder.
    static AsrModels loadWithAutoRecovery(const std::optional<std::filesystem::path>& folder,
                                          const std::optional<platform::ml::ModelConfiguration>& configuration,
                                          const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

    // The version is read from the folder's path (v3 when nothing in it names one), int8 encoder.
    static bool modelsExist(const std::filesystem::path& folder);
    // Every model file and the vocabulary exist in the version folder; nothing is opened.
    static bool modelsExist(const std::filesystem::path& folder, AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);
    // Whether the models in the version's cache folder load; every failure answers false.
    static bool isModelValid(AsrModelVersion version, ParakeetEncoderPrecision encoderPrecision);

    static std::filesystem::path defaultCacheDirectory(AsrModelVersion version);
    // Neural Engine and CPU, low-precision accumulation allowed.
    static platform::ml::ModelConfiguration defaultConfiguration();
    // CPU only when the environment has "CI" (any value), else Neural Engine and CPU.
    static platform::ml::ModelConfiguration optimizedConfiguration(bool enableFP16);
    static platform::ml::PredictionOptions optimizedPredictionOptions();
};

}  // namespace korvane
