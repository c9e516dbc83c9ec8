#include "korvane/tts/magpie/assets/MagpieModelStore.h"

#include <system_error>

#include "korvane/tts/magpie/MagpieConstants.h"
#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/assets/MagpieConstantsLoader.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerLoader.h"
#include "korvane/tts/magpie/assets/MagpieLocalTransformerWeights.h"
#include "korvane/tts/magpie/assets/MagpieResourceDownloader.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
using platform::ml::ComputeUnits;

namespace {

bool bundleExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::shared_ptr<platform::ml::Model> load(const fs::path& path, ComputeUnits units) {
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = units;
    return platform::ml::Model::load(path, configuration);
}

// The object, or notInitialized when it is absent.
template <typename T>
T present(const T& object) {
    if (!object) throw MagpieError::notInitialized();
    return object;
}

}  // namespace

MagpieModelStore::MagpieModelStore(std::optional<fs::path> directory, ComputeUnits computeUnits,
                                   std::set<MagpieLanguage> preferredLanguages, MagpieNanocodecPrecision nanocodecPrecision,
                                   Dependencies dependencies)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      preferredLanguages_(std::move(preferredLanguages)),
      nanocodecPrecision_(nanocodecPrecision),
      dependencies_(std::move(dependencies)) {
    if (!dependencies_.ensureAssets) {
        dependencies_.ensureAssets = [](const std::set<MagpieLanguage>& languages, const std::optional<fs::path>& folder,
                                        bool includePrefill, std::stop_token stop) {
            return MagpieResourceDownloader::ensureAssets(languages, folder, includePrefill, {}, std::move(stop));
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return std::chrono::steady_clock::now(); };
}

MagpieModelStore::~MagpieModelStore() = default;

bool MagpieModelStore::isFullyLoaded() const {
    return textEncoderModel_ && decoderStepModel_ && nanocodecDecoderModel_ && constantsBundle_ && localTransformerWeights_;
}

void MagpieModelStore::loadIfNeeded(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (isFullyLoaded()) return;
    }
    // Not under the lock: a download can take minutes and the accessors must stay answerable.
    const fs::path folder = dependencies_.ensureAssets(preferredLanguages_, directory_, true, std::move(stop));

    std::lock_guard lock(mutex_);
    repoDirectory_ = folder;
    if (isFullyLoaded()) return;  // an overlapping call finished the load meanwhile
    loadModels(folder);
    const fs::path constantsFolder = folder / MagpieConstants::Files::constantsDir;
    auto bundle = std::make_shared<const MagpieConstantsBundle>(MagpieConstantsLoader::load(constantsFolder));
    constantsBundle_ = bundle;
    localTransformerWeights_ =
        std::make_shared<const MagpieLocalTransformerWeights>(MagpieLocalTransformerLoader::load(constantsFolder, bundle->config));
}

void MagpieModelStore::loadModels(const fs::path& folder) {
    logger_.info("Loading Magpie CoreML models from " + folder.string() + "\u2026");
    const ComputeUnits encoderUnits = computeUnits_;
    const ComputeUnits decoderUnits = computeUnits_ == ComputeUnits::cpuOnly ? ComputeUnits::cpuOnly : ComputeUnits::cpuAndNeuralEngine;
    const auto start = dependencies_.now();

    textEncoderModel_ = loadModel(folder, MagpieConstants::Files::textEncoder, encoderUnits, true);
    decoderStepModel_ = loadModel(folder, MagpieConstants::Files::decoderStep, decoderUnits, true);
    nanocodecDecoderModel_ = loadCodec(folder, decoderUnits);
    decoderPrefillModel_ = loadModel(folder, MagpieConstants::Files::decoderPrefill, encoderUnits, false);

    const double seconds = std::chrono::duration<double>(dependencies_.now() - start).count();
    logger_.info("Magpie models loaded in " + platform::text::formatFixed(seconds, 2) + "s (prefill " +
                 (decoderPrefillModel_ ? "present" : "absent") + ")");
}

MagpieModelStore::ModelPointer MagpieModelStore::loadCodec(const fs::path& folder, ComputeUnits decoderUnits) const {
    const auto candidates = candidateOrder(nanocodecPrecision_);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const MagpieNanocodecPrecision candidate = candidates[i];
        const std::string file(codecFileName(candidate));
        if (i > 0) {
            logger_.warning("Requested " + std::string(rawValue(nanocodecPrecision_)) + " nanocodec absent; trying " +
                            std::string(rawValue(candidate)) + " (" + file + ")");
        }
        const ComputeUnits units = candidate == MagpieNanocodecPrecision::fp16 ? decoderUnits : ComputeUnits::cpuOnly;
        if (auto model = loadModel(folder, file, units, false)) return model;
    }
    logger_.notice(
        "No chunked nanocodec (v2/v3/v4) present; falling back to legacy monolithic CPU-only nanocodec_decoder.mlmodelc (audibly noisy)");
    return loadModel(folder, MagpieConstants::Files::nanocodecDecoder, ComputeUnits::cpuOnly, true);
}

MagpieModelStore::ModelPointer MagpieModelStore::loadModel(const fs::path& repoDir, std::string_view fileName, ComputeUnits units,
                                                           bool required) const {
    const std::string name(fileName);
    const fs::path path = repoDir / name;
    if (!bundleExists(path)) {
        if (required) throw MagpieError::modelFileNotFound(name);
        logger_.notice("Optional model " + name + " not present; skipping");
        return nullptr;
    }
    ModelPointer model;
    try {
        model = load(path, units);
    } catch (const std::exception& error) {
        if (required) throw MagpieError::corruptedModel(name, platform::describe(error));
        logger_.warning("Failed to load optional " + name + ": " + platform::describe(error));
        return nullptr;
    }
    logger_.info("Loaded " + name);
    return model;
}

std::shared_ptr<platform::ml::Model> MagpieModelStore::textEncoder() const {
    std::lock_guard lock(mutex_);
    return present(textEncoderModel_);
}

std::shared_ptr<platform::ml::Model> MagpieModelStore::decoderStep() const {
    std::lock_guard lock(mutex_);
    return present(decoderStepModel_);
}

std::shared_ptr<platform::ml::Model> MagpieModelStore::nanocodecDecoder() const {
    std::lock_guard lock(mutex_);
    return present(nanocodecDecoderModel_);
}

std::shared_ptr<platform::ml::Model> MagpieModelStore::decoderPrefill() const {
    std::lock_guard lock(mutex_);
    return present(decoderPrefillModel_);
}

bool MagpieModelStore::hasDecoderPrefill() const {
    std::lock_guard lock(mutex_);
    return decoderPrefillModel_ != nullptr;
}

std::shared_ptr<const MagpieConstantsBundle> MagpieModelStore::constants() const {
    std::lock_guard lock(mutex_);
    return present(constantsBundle_);
}

std::shared_ptr<const MagpieLocalTransformerWeights> MagpieModelStore::localTransformer() const {
    std::lock_guard lock(mutex_);
    return present(localTransformerWeights_);
}

fs::path MagpieModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    if (!repoDirectory_) throw MagpieError::notInitialized();
    return *repoDirectory_;
}

void MagpieModelStore::unload() {
    std::lock_guard lock(mutex_);
    textEncoderModel_.reset();
    decoderPrefillModel_.reset();
    decoderStepModel_.reset();
    nanocodecDecoderModel_.reset();
    constantsBundle_.reset();
    localTransformerWeights_.reset();
}

}  // namespace korvane
