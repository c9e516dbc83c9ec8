#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string_view>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/magpie/MagpieLanguage.h"
#include "korvane/tts/magpie/assets/MagpieNanocodecPrecision.h"
#include "platform/ml/ModelConfiguration.h"

namespace platform::ml {
class Model;
}

namespace korvane {

struct MagpieConstantsBundle;
struct MagpieLocalTransformerWeights;

// Everything the Magpie synthesizer loads from disk: the text encoder, the decoder step, the
// optional batched prefill, one codec decoder (chosen by precision, with fallbacks), the
// constants bundle and the local-transformer weights. It has the resource downloader fetch what
// is missing first. Safe from any thread; the lock is not held while files are fetched. The
// loaded objects are shared with whoever runs them.
class MagpieModelStore {
public:
    // What the store calls to have the repository put on disk (the resource downloader unless a
    // test gives another) and its clock for the load time it logs.
    struct Dependencies {
        std::function<std::filesystem::path(const std::set<MagpieLanguage>&, const std::optional<std::filesystem::path>&,
                                            bool includePrefill, std::stop_token)>
            ensureAssets;
        std::function<std::chrono::steady_clock::time_point()> now;
    };

    // `directory` absent: the downloader's default cache folder. Nothing is loaded yet.
    MagpieModelStore(std::optional<std::filesystem::path> directory, platform::ml::ComputeUnits computeUnits,
                     std::set<MagpieLanguage> preferredLanguages, MagpieNanocodecPrecision nanocodecPrecision,
                     Dependencies dependencies = {});
    ~MagpieModelStore();
    MagpieModelStore(const MagpieModelStore&) = delete;
    MagpieModelStore& operator=(const MagpieModelStore&) = delete;

    // Fetches what is missing and loads the models, the constants and the local-transformer
    // weights. Does nothing when all of them are loaded; after a failure the next call loads again
    // (whatever loaded before the failure stays in place meanwhile). Throws the downloader's, the
    // constants loader's and the weight loader's errors, MagpieError::modelFileNotFound for a
    // required model that is missing and MagpieError::corruptedModel for one that fails to load.
    void loadIfNeeded(std::stop_token stop = {});

    // Each throws MagpieError::notInitialized when its object is absent.
    std::shared_ptr<platform::ml::Model> textEncoder() const;
    std::shared_ptr<platform::ml::Model> decoderStep() const;
    std::shared_ptr<platform::ml::Model> nanocodecDecoder() const;
    // The optional prefill model: test hasDecoderPrefill() first.
    std::shared_ptr<platform::ml::Model> decoderPrefill() const;
    bool hasDecoderPrefill() const;
    std::shared_ptr<const MagpieConstantsBundle> constants() const;
    std::shared_ptr<const MagpieLocalTransformerWeights> localTransformer() const;
    // The repository folder, kept from the first load on, unload() included.
    std::filesystem::path repoDir() const;

    // Drops the models, the constants and the weights; the repository folder stays known.
    void unload();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    platform::ml::ComputeUnits computeUnits() const { return computeUnits_; }
    const std::set<MagpieLanguage>& preferredLanguages() const { return preferredLanguages_; }
    MagpieNanocodecPrecision nanocodecPrecision() const { return nanocodecPrecision_; }

private:
    using ModelPointer = std::shared_ptr<platform::ml::Model>;

    bool isFullyLoaded() const;
    void loadModels(const std::filesystem::path& folder);
    // Required: a missing file or failed load throws. Optional: logged, nothing returned.
    ModelPointer loadModel(const std::filesystem::path& repoDir, std::string_view fileName, platform::ml::ComputeUnits units,
                           bool required) const;
    ModelPointer loadCodec(const std::filesystem::path& folder, platform::ml::ComputeUnits decoderUnits) const;

    AppLogger logger_{"MagpieModelStore"};
    mutable std::mutex mutex_;
    ModelPointer textEncoderModel_;
    ModelPointer decoderPrefillModel_;
    ModelPointer decoderStepModel_;
    ModelPointer nanocodecDecoderModel_;
    std::shared_ptr<const MagpieConstantsBundle> constantsBundle_;
    std::shared_ptr<const MagpieLocalTransformerWeights> localTransformerWeights_;
    std::optional<std::filesystem::path> repoDirectory_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::ComputeUnits computeUnits_;
    const std::set<MagpieLanguage> preferredLanguages_;
    const MagpieNanocodecPrecision nanocodecPrecision_;
    Dependencies dependencies_;
};

}  // namespace korvane
