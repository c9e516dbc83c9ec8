#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/supertonic3/Supertonic3Config.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// What Supertonic-3 synthesis loads from disk: the four models (all with the store's compute
// units) and the configuration of tts.json. The repository comes from the resource downloader.
//
// Safe from any thread. No lock is held while files are fetched or models load: two overlapping
// loads both run and each field keeps the later assignment. Each model is kept as soon as it
// loads, so a load that fails part way keeps the models before the failure, and a later
// loadIfNeeded() returns at once (the manager drops such a store).
class Supertonic3ModelStore {
public:
    using Model = std::shared_ptr<const platform::ml::Model>;

    // What tests replace: the downloader, the model loader and the clock of the load time.
    struct Dependencies {
        std::function<std::filesystem::path(const std::optional<std::filesystem::path>&, std::stop_token)> ensureModels;
        std::function<Model(const std::filesystem::path&, const platform::ml::ModelConfiguration&)> loadModel;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // `directory` absent: the downloader's default models root. Does no I/O.
    Supertonic3ModelStore(std::optional<std::filesystem::path> directory, platform::ml::ComputeUnits computeUnits,
                          Dependencies dependencies = {});
    ~Supertonic3ModelStore();
    Supertonic3ModelStore(const Supertonic3ModelStore&) = delete;
    Supertonic3ModelStore& operator=(const Supertonic3ModelStore&) = delete;

    // Fetches the repository when needed, reads tts.json (an unreadable or undecodable one is
    // logged and the configuration stays) and loads the four models in stage order; returns at
    // once when the text encoder is loaded. Throws Supertonic3Error (downloadFailed,
    // modelFileNotFound, corruptedModel) and the file system's error for the default root.
    void loadIfNeeded(std::stop_token stop = {});

    // Each throws Supertonic3Error::notInitialized when absent.
    Model textEncoder() const;
    Model durationPredictor() const;
    Model vectorEstimator() const;
    Model vocoder() const;
    std::filesystem::path repoDir() const;
    std::filesystem::path unicodeIndexerURL() const;

    Supertonic3Config config() const;
    // Drops the four models; the configuration and the repository folder stay.
    void unload();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    platform::ml::ComputeUnits computeUnits() const { return computeUnits_; }

private:
    Model loadModel(const std::filesystem::path& repoDir, const std::string& fileName,
                    const platform::ml::ModelConfiguration& configuration) const;
    Model present(const Model& model) const;

    const AppLogger logger_{"Supertonic3ModelStore"};
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    Dependencies dependencies_;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> repoDirectory_;
    Model textEncoder_;
    Model durationPredictor_;
    Model vectorEstimator_;
    Model vocoder_;
    Supertonic3Config config_;
};

}  // namespace korvane
