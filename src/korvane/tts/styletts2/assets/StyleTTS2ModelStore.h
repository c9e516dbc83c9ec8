#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

// Loads and hands out the eight StyleTTS2 stage models, with a compute-unit choice per stage,
// and the BERT and sampler bucket variants for longer inputs on first use. The resource
// downloader fetches what is missing first. Safe from any thread; no lock is held while files are
// fetched. A load that fails part-way keeps the models loaded so far, and since a load that finds
// the text encoder does nothing, the missing stages keep failing with notInitialized until
// unload().
class StyleTTS2ModelStore {
public:
    // What the store calls to have files fetched (the resource downloader unless a test gives
    // another) and its clock for the load time it logs.
    struct Dependencies {
        std::function<std::filesystem::path(const std::optional<std::filesystem::path>&, std::stop_token)> ensureDefaultModels;
        std::function<void(std::int64_t, const std::filesystem::path&, std::stop_token)> ensureBucket;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // `directory` absent: the downloader's default root. Nothing is loaded yet.
    StyleTTS2ModelStore(std::optional<std::filesystem::path> directory, platform::ml::ComputeUnits computeUnits,
                        Dependencies dependencies = {});
    ~StyleTTS2ModelStore();
    StyleTTS2ModelStore(const StyleTTS2ModelStore&) = delete;
    StyleTTS2ModelStore& operator=(const StyleTTS2ModelStore&) = delete;

    // Fetches and loads the eight default models; returns at once when the text encoder is
    // loaded. Throws StyleTTS2Error::modelFileNotFound or corruptedModel for a bundle, and the
    // downloader's errors unchanged.
    void loadIfNeeded(std::stop_token stop = {});

    // The loaded model of a stage; StyleTTS2Error::notInitialized when it is not loaded.
    std::shared_ptr<platform::ml::Model> textEncoder() const;
    std::shared_ptr<platform::ml::Model> bert() const;
    std::shared_ptr<platform::ml::Model> refEncoder() const;
    std::shared_ptr<platform::ml::Model> fusedDiffusionSampler() const;
    std::shared_ptr<platform::ml::Model> durationPredictor() const;
    std::shared_ptr<platform::ml::Model> fusedF0nHarSource() const;
    std::shared_ptr<platform::ml::Model> decoderPre() const;
    std::shared_ptr<platform::ml::Model> decoderUpsample() const;

    // The BERT or sampler model for that many real tokens: the default one up to 57 tokens,
    // else the smallest bucket that fits, fetched and loaded on first use. Throws
    // StyleTTS2Error::noBucketAvailable above 256 tokens and notInitialized before a load.
    std::shared_ptr<platform::ml::Model> bertModel(std::int64_t tokenCount, std::stop_token stop = {});
    std::shared_ptr<platform::ml::Model> samplerModel(std::int64_t tokenCount, std::stop_token stop = {});

    // The first of 64, 128, 256 that holds tokenCount (no 57 threshold of its own), else
    // StyleTTS2Error::noBucketAvailable.
    std::int64_t resolveBucket(std::int64_t tokenCount) const;
    // The folder the bundles were loaded from; StyleTTS2Error::notInitialized before a load.
    std::filesystem::path repoDir() const;
    // Drops every loaded model; the folder stays known.
    void unload();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    platform::ml::ComputeUnits computeUnits() const { return computeUnits_; }

private:
    enum class Stage { textEncoder, bert, refEncoder, sampler, durationPredictor, f0nHarSource, decoderPre, decoderUpsample };
    using ModelPointer = std::shared_ptr<platform::ml::Model>;
    using Buckets = std::map<std::int64_t, ModelPointer>;

    ModelPointer loaded(Stage stage) const;
    platform::ml::ComputeUnits unitsFor(Stage stage) const;
    // Loads one bundle of `folder`; modelFileNotFound or corruptedModel with its name.
    ModelPointer loadBundle(const std::filesystem::path& folder, const std::string& name, platform::ml::ComputeUnits units) const;
    ModelPointer modelForTokenCount(Stage stage, std::int64_t tokenCount, const std::stop_token& stop);

    AppLogger logger_{"StyleTTS2ModelStore"};
    mutable std::mutex mutex_;
    std::map<Stage, ModelPointer> models_;
    Buckets bucketBertModels_;
    Buckets bucketSamplerModels_;
    std::optional<std::filesystem::path> repoDirectory_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    Dependencies dependencies_;
};

}  // namespace korvane
