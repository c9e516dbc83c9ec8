#include "korvane/tts/styletts2/assets/StyleTTS2ModelStore.h"

#include <system_error>
#include <utility>

#include "korvane/ModelNames.h"
#include "korvane/tts/styletts2/StyleTTS2Constants.h"
#include "korvane/tts/styletts2/StyleTTS2Error.h"
#include "korvane/tts/styletts2/assets/StyleTTS2ResourceDownloader.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
namespace names = ModelNames::StyleTTS2;
using platform::ml::ComputeUnits;

namespace {

struct StageFile {
    std::string_view file;
    ComputeUnits units;  // for any preference but cpuOnly
};

// In load order.
constexpr StageFile stageFiles[] = {
    {names::textEncoderFile, ComputeUnits::cpuOnly},           {names::bertFile, ComputeUnits::all},
    {names::refEncoderFile, ComputeUnits::cpuAndGPU},          {names::fusedDiffusionSamplerFile, ComputeUnits::all},
    {names::durationPredictorFile, ComputeUnits::cpuOnly},     {names::fusedF0nHarSourceFile, ComputeUnits::cpuOnly},
    {names::decoderPreFile, ComputeUnits::cpuAndNeuralEngine}, {names::decoderUpsampleFile, ComputeUnits::cpuOnly},
};

const StageFile& fileOf(int stage) {
    return stageFiles[stage];
}

// "bert_fp16.mlmodelc" and 64 give "bert_fp16_t64.mlmodelc".
std::string bucketFile(std::string_view defaultFile, std::int64_t bucket) {
    const auto stem = defaultFile.substr(0, defaultFile.find('.'));
    return std::string(stem) + "_t" + std::to_string(bucket) + ".mlmodelc";
}

}  // namespace

StyleTTS2ModelStore::StyleTTS2ModelStore(std::optional<fs::path> directory, ComputeUnits computeUnits, Dependencies dependencies)
    : directory_(std::move(directory)), computeUnits_(computeUnits), dependencies_(std::move(dependencies)) {
    if (!dependencies_.ensureDefaultModels) {
        dependencies_.ensureDefaultModels = [](const std::optional<fs::path>& folder, std::stop_token stop) {
            return StyleTTS2ResourceDownloader::ensureDefaultModels(folder, {}, std::move(stop));
        };
    }
    if (!dependencies_.ensureBucket) {
        dependencies_.ensureBucket = [](std::int64_t t, const fs::path& folder, std::stop_token stop) {
            StyleTTS2ResourceDownloader::ensureBucket(t, folder, std::move(stop));
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return std::chrono::steady_clock::now(); };
}

StyleTTS2ModelStore::~StyleTTS2ModelStore() = default;

ComputeUnits StyleTTS2ModelStore::unitsFor(Stage stage) const {
    return computeUnits_ == ComputeUnits::cpuOnly ? ComputeUnits::cpuOnly : fileOf(static_cast<int>(stage)).units;
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::loadBundle(const fs::path& folder, const std::string& name,
                                                                  ComputeUnits units) const {
    const fs::path path = folder / name;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) throw StyleTTS2Error::modelFileNotFound(name);
    platform::ml::ModelConfiguration configuration;
    configuration.computeUnits = units;
    ModelPointer model;
    try {
        model = platform::ml::Model::load(path, configuration);
    } catch (const std::exception& error) {
        throw StyleTTS2Error::corruptedModel(name, platform::describe(error));
    }
    logger_.info("Loaded " + name);
    return model;
}

void StyleTTS2ModelStore::loadIfNeeded(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (models_.contains(Stage::textEncoder)) return;
    }
    const fs::path folder = dependencies_.ensureDefaultModels(directory_, std::move(stop));
    std::lock_guard lock(mutex_);
    repoDirectory_ = folder;
    logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "\u2026");
    const auto start = dependencies_.now();
    for (int i = 0; i < static_cast<int>(std::size(stageFiles)); ++i) {
        const auto stage = static_cast<Stage>(i);
        models_[stage] = loadBundle(folder, std::string(fileOf(i).file), unitsFor(stage));
    }
    const double seconds = std::chrono::duration<double>(dependencies_.now() - start).count();
    logger_.info("StyleTTS2 default models loaded in " + platform::text::formatFixed(seconds, 2) + "s");
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::loaded(Stage stage) const {
    std::lock_guard lock(mutex_);
    const auto found = models_.find(stage);
    if (found == models_.end()) throw StyleTTS2Error::notInitialized();
    return found->second;
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::textEncoder() const {
    return loaded(Stage::textEncoder);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bert() const {
    return loaded(Stage::bert);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::refEncoder() const {
    return loaded(Stage::refEncoder);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::fusedDiffusionSampler() const {
    return loaded(Stage::sampler);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::durationPredictor() const {
    return loaded(Stage::durationPredictor);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::fusedF0nHarSource() const {
    return loaded(Stage::f0nHarSource);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::decoderPre() const {
    return loaded(Stage::decoderPre);
}
StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::decoderUpsample() const {
    return loaded(Stage::decoderUpsample);
}

std::int64_t StyleTTS2ModelStore::resolveBucket(std::int64_t tokenCount) const {
    for (std::int64_t bucket : StyleTTS2Constants::bucketTokenSizes)
        if (bucket >= tokenCount) return bucket;
    throw StyleTTS2Error::noBucketAvailable(tokenCount);
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::modelForTokenCount(Stage stage, std::int64_t tokenCount,
                                                                          const std::stop_token& stop) {
    if (tokenCount <= StyleTTS2Constants::defaultBertTokens) return loaded(stage);
    const std::int64_t bucket = resolveBucket(tokenCount);
    Buckets& buckets = stage == Stage::bert ? bucketBertModels_ : bucketSamplerModels_;
    fs::path folder;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = buckets.find(bucket); found != buckets.end()) return found->second;
        if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
        folder = *repoDirectory_;
    }
    dependencies_.ensureBucket(bucket, folder, stop);
    auto model = loadBundle(folder, bucketFile(fileOf(static_cast<int>(stage)).file, bucket), unitsFor(stage));
    std::lock_guard lock(mutex_);
    buckets[bucket] = model;
    return model;
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bertModel(std::int64_t tokenCount, std::stop_token stop) {
    return modelForTokenCount(Stage::bert, tokenCount, stop);
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::samplerModel(std::int64_t tokenCount, std::stop_token stop) {
    return modelForTokenCount(Stage::sampler, tokenCount, stop);
}

fs::path StyleTTS2ModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
    return *repoDirectory_;
}

void StyleTTS2ModelStore::unload() {
    std::lock_guard lock(mutex_);
    models_.clear();
    bucketBertModels_.clear();
    bucketSamplerModels_.clear();
}

}  // namespace korvane
