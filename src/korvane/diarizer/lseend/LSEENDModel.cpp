#include "korvane/diarizer/lseend/LSEENDModel.h"

#include <algorithm>

#include "korvane/CacheFolder.h"
#include "korvane/Repo.h"
#include "korvane/diarizer/lseend/LSEENDError.h"
#include "korvane/diarizer/lseend/LSEENDInput.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "platform/dsp/StridedCopy.h"
#include "platform/ml/Model.h"

namespace korvane {

namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("LS-EEND Model");
    return instance;
}

std::shared_ptr<const ml::Model> loaded(const fs::path& folder, ml::ComputeUnits computeUnits) {
    ml::ModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    return ml::Model::load(folder, configuration);
}

LSEENDMetadata metadataOf(const ml::Model* model) {
    if (!model) throw LSEENDError::initializationFailed("No model was given: load one before building an LS-EEND model");
    const auto& entries = model->description().userDefinedMetadata;
    const auto config = entries.find("config");
    if (config == entries.end()) throw LSEENDError::initializationFailed("No `config` found in model metadata");
    LSEENDMetadata metadata = LSEENDMetadata::decode(config->second);
    metadata.validate();
    return metadata;
}

std::string bracketed(const ml::MultiArray::Strides& strides) {
    std::string text = "[";
    for (std::size_t i = 0; i < strides.size(); ++i) text += (i ? ", " : "") + std::to_string(strides[i]);
    return text + "]";
}

}  // namespace

LSEENDModel::LSEENDModel(const fs::path& modelURL, ml::ComputeUnits computeUnits) : LSEENDModel(loaded(modelURL, computeUnits)) {}

LSEENDModel::LSEENDModel(std::shared_ptr<const ml::Model> model) : model_(std::move(model)), metadata_(metadataOf(model_.get())) {}

std::shared_ptr<LSEENDModel> LSEENDModel::loadFromHuggingFace(ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
                                                              const std::optional<fs::path>& cacheDirectory, ml::ComputeUnits computeUnits,
                                                              const DownloadUtils::ProgressHandler& progressHandler, std::stop_token stop) {
    const fs::path base = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    CacheFolder::createPrivate(base);
    const Repo repo = ModelNames::LSEEND::repo(variant);
    const fs::path repoFolder = base / folderName(repo);
    const std::string fileName = ModelNames::LSEEND::fileName(variant, stepSize);
    const auto sub = subPath(repo);
    const std::string relativePath = sub ? *sub + "/" + fileName : fileName;
    const fs::path modelURL = repoFolder / relativePath;
    if (!CacheFolder::holds(modelURL)) {
        logger().info("Models not found in cache at " + modelURL.string() + "; downloading " + relativePath + "\u2026");
        DownloadUtils::downloadSubdirectory(repo, relativePath, repoFolder, progressHandler, {}, stop);
    }
    if (!CacheFolder::holds(modelURL)) {
        throw LSEENDError::initializationFailed("HF download completed but mlmodelc missing at " + modelURL.string() + ". " +
                                                "Expected HF path: " + fileName);
    }
    return std::make_shared<LSEENDModel>(modelURL, computeUnits);
}

std::vector<float> LSEENDModel::predict(LSEENDInput& input) const {
    std::lock_guard hold(lock_);
    // The result is not read: every output lands in the input's backing arrays.
    model_->predict(input, input.predictionOptions());
    return validProbabilities(input.outputProbs(), input.warmupFrames(), metadata_.chunkSize, metadata_.maxSpeakers);
}

std::vector<float> LSEENDModel::validProbabilities(const ml::MultiArray& probs, std::int64_t warmupFrames, std::int64_t chunkSize,
                                                   std::int64_t maxSpeakers) {
    warmupFrames = std::max<std::int64_t>(warmupFrames, 0);
    const std::int64_t frames = chunkSize - warmupFrames;
    if (frames < 1 || maxSpeakers < 1) return {};
    const auto& strides = probs.strides();
    if (strides.empty() || strides.back() != 1) {
        throw LSEENDError::inferenceFailed("Probs innermost stride must be 1. CoreML model produced strides: " + bracketed(strides) + ".");
    }
    const auto& shape = probs.shape();
    if (shape.size() != 3 || static_cast<std::int64_t>(shape[1]) != chunkSize || static_cast<std::int64_t>(shape[2]) != maxSpeakers) {
        throw LSEENDError::inferenceFailed("Probs shape does not match the model metadata.");
    }
    const auto rows = static_cast<std::size_t>(frames), columns = static_cast<std::size_t>(maxSpeakers);
    std::vector<float> values(rows * columns);
    const std::ptrdiff_t from[] = {static_cast<std::ptrdiff_t>(strides[1]), 1};
    const std::ptrdiff_t to[] = {static_cast<std::ptrdiff_t>(columns), 1};
    const std::size_t block[] = {rows, columns};
    const float* first = probs.data<float>() + static_cast<std::size_t>(warmupFrames) * strides[1];
    platform::dsp::copyStrided(values.data(), to, first, from, block, sizeof(float));
    return values;
}

}  // namespace korvane
