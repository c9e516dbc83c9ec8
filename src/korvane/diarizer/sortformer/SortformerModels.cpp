#include "korvane/diarizer/sortformer/SortformerModels.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "korvane/ModelNames.h"
#include "korvane/diarizer/sortformer/SortformerConfig.h"
#include "korvane/diarizer/sortformer/SortformerError.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MLModelConfigurationUtils.h"
#include "korvane/shared/ModelCompilation.h"
#include "platform/dsp/HalfFloat.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/sys/Environment.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;
namespace ml = platform::ml;

namespace {

const AppLogger& logger() {
    static const AppLogger instance("SortformerModels");
    return instance;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::size_t dimension(std::int64_t value) {
    // A negative size cannot be allocated; the allocator reports it like any other failure.
    return value < 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(value);
}

void fill(const ml::MultiArray& array, std::span<const float> values) {
    if (array.dataType() != ml::MultiArrayDataType::float32) return;
    const std::size_t n = std::min(values.size(), array.count());
    float* data = array.data<float>();
    if (n > 0) std::memcpy(data, values.data(), n * sizeof(float));
    std::fill(data + n, data + array.count(), 0.0f);
}

void setLength(const ml::MultiArray& array, std::int64_t value) {
    array.data<std::int32_t>()[0] = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<ml::MultiArray> outputArray(const ml::DictionaryFeatureProvider& outputs, const std::string& name,
                                          ml::MultiArrayDataType type) {
    auto value = outputs.featureValue(name);
    if (!value) return std::nullopt;
    auto array = value->multiArrayValue();
    if (!array || array->dataType() != type) return std::nullopt;
    return array;
}

// Every element in logical order, whatever the strides.
template <typename Element, typename Convert>
std::vector<float> elementsOf(const ml::MultiArray& array, Convert convert) {
    std::vector<float> values(array.count());
    const Element* data = array.data<Element>();
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = convert(data[array.isContiguous() ? i : array.elementOffset(i)]);
    return values;
}

std::optional<std::vector<float>> floats(const ml::DictionaryFeatureProvider& outputs, const std::string& name) {
    auto array = outputArray(outputs, name, ml::MultiArrayDataType::float32);
    if (!array) return std::nullopt;
    if (array->isContiguous()) return std::vector<float>(array->data<float>(), array->data<float>() + array->count());
    return elementsOf<float>(*array, [](float v) { return v; });
}

std::optional<std::vector<float>> halfFloats(const ml::DictionaryFeatureProvider& outputs, const std::string& name) {
    auto array = outputArray(outputs, name, ml::MultiArrayDataType::float16);
    if (!array) return std::nullopt;
    return elementsOf<platform::dsp::Half>(*array, [](platform::dsp::Half v) { return platform::dsp::floatFromHalf(v); });
}

// A frame count below zero describes no chunk, so it counts as no value.
std::optional<std::int64_t> firstLength(const ml::DictionaryFeatureProvider& outputs, const std::string& name) {
    auto array = outputArray(outputs, name, ml::MultiArrayDataType::int32);
    if (!array || array->count() == 0) return std::nullopt;
    const std::int32_t value = array->data<std::int32_t>()[array->elementOffset(0)];
    if (value < 0) return std::nullopt;
    return value;
}

}  // namespace

struct SortformerModels::Inputs {
    ml::MultiArray chunk;
    ml::MultiArray fifo;
    ml::MultiArray spkcache;
    ml::MultiArray chunkLength;
    ml::MultiArray fifoLength;
    ml::MultiArray spkcacheLength;
    // The arrays are refilled by every prediction, so predictions take turns.
    std::mutex lock{};
};

SortformerModels::SortformerModels(const SortformerConfig& config, std::shared_ptr<const ml::Model> mainModel, double compilationDuration)
    : mainModel_(std::move(mainModel)),
      compilationDuration_(compilationDuration),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    const auto& allocator = *memoryOptimizer_;
    const auto f32 = ml::MultiArrayDataType::float32;
    const auto i32 = ml::MultiArrayDataType::int32;
    inputs_ = std::shared_ptr<Inputs>(
        new Inputs{.chunk = allocator.createAlignedArray({1, dimension(config.chunkMelFrames()), dimension(config.melFeatures)}, f32),
                   .fifo = allocator.createAlignedArray({1, dimension(config.fifoLen), dimension(config.preEncoderDims)}, f32),
                   .spkcache = allocator.createAlignedArray({1, dimension(config.spkcacheLen), dimension(config.preEncoderDims)}, f32),
                   .chunkLength = allocator.createAlignedArray({1}, i32),
                   .fifoLength = allocator.createAlignedArray({1}, i32),
                   .spkcacheLength = allocator.createAlignedArray({1}, i32)});
}

SortformerModels SortformerModels::load(const SortformerConfig& config, const fs::path& mainModelPath,
                                        const std::optional<ml::ModelConfiguration>& configuration) {
    logger().info("Loading Sortformer models from local paths (combined pipeline mode)");
    const auto start = std::chrono::steady_clock::now();
    logger().info("Compiling main model...");
    ml::ModelConfiguration settings;
    settings.computeUnits = ml::ComputeUnits::all;
    auto model = compileAndLoadModel(mainModelPath, configuration.value_or(settings), logger());
    logger().info("Loaded main Sortformer model");
    const double seconds = secondsSince(start);
    logger().info("Models loaded in " + platform::text::formatFixed(seconds, 2) + "s");
    return SortformerModels(config, std::move(model), seconds);
}

SortformerModels SortformerModels::loadFromHuggingFace(const SortformerConfig& config, const std::optional<fs::path>& cacheDirectory,
                                                       ml::ComputeUnits computeUnits, const DownloadUtils::ProgressHandler& progressHandler,
                                                       std::stop_token stop) {
    logger().info("Loading Sortformer models from HuggingFace...");
    const auto start = std::chrono::steady_clock::now();
    const fs::path folder = cacheDirectory ? *cacheDirectory : MLModelConfigurationUtils::defaultModelsDirectory();
    if (!config.modelVariant) throw SortformerError::modelLoadFailed("Unsupported Sortformer configuration");
    const std::string fileName = ModelNames::Sortformer::fileName(*config.modelVariant);
    logger().info("Downloading Sortformer models from HuggingFace from bundle: " + fileName + "...");
    auto models = DownloadUtils::loadModels(Repo::sortformer, {fileName}, folder, computeUnits,
                                            {.variant = fileName, .progressHandler = progressHandler}, stop);
    auto found = models.find(fileName);
    if (found == models.end() || !found->second)
        throw SortformerError::modelLoadFailed("Failed to load Sortformer models from HuggingFace");
    const double seconds = secondsSince(start);
    logger().info("Sortformer models loaded from HuggingFace in " + platform::text::formatFixed(seconds, 2) + "s");
    return SortformerModels(config, found->second, seconds);
}

ml::ModelConfiguration SortformerModels::defaultConfiguration() {
    const bool ci = platform::sys::environmentValue("CI").has_value();
    return MLModelConfigurationUtils::defaultConfiguration(ci ? ml::ComputeUnits::cpuAndNeuralEngine : ml::ComputeUnits::all);
}

SortformerModels::MainModelOutput SortformerModels::runMainModel(const MainModelInputs& inputs, const SortformerConfig&) const {
    std::lock_guard hold(inputs_->lock);
    fill(inputs_->chunk, inputs.chunk);
    fill(inputs_->fifo, inputs.fifo);
    fill(inputs_->spkcache, inputs.spkcache);
    setLength(inputs_->chunkLength, inputs.chunkLength);
    setLength(inputs_->fifoLength, inputs.fifoLength);
    setLength(inputs_->spkcacheLength, inputs.spkcacheLength);

    const ml::DictionaryFeatureProvider provider({{"chunk", inputs_->chunk},
                                                  {"chunk_lengths", inputs_->chunkLength},
                                                  {"spkcache", inputs_->spkcache},
                                                  {"spkcache_lengths", inputs_->spkcacheLength},
                                                  {"fifo", inputs_->fifo},
                                                  {"fifo_lengths", inputs_->fifoLength}});
    const auto outputs = mainModel_->predict(provider);

    MainModelOutput result;
    auto predictions = floats(outputs, "speaker_preds_out");
    if (!predictions) predictions = floats(outputs, "speaker_preds");
    if (!predictions) throw SortformerError::inferenceFailed("Missing speaker_preds or speaker_preds_out");
    result.predictions = std::move(*predictions);

    auto length = firstLength(outputs, "chunk_pre_encoder_lengths_out");
    if (!length) length = firstLength(outputs, "chunk_pre_encoder_lengths");
    if (!length) throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
    result.chunkLength = *length;

    auto embeddings = floats(outputs, "chunk_pre_encoder_embs_out");
    if (!embeddings) embeddings = floats(outputs, "chunk_pre_encoder_embs");
    if (!embeddings && float16EmbeddingsAvailable_) embeddings = halfFloats(outputs, "chunk_pre_encoder_embs_out");
    if (!embeddings) throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_embs_out");
    result.chunkEmbeddings = std::move(*embeddings);
    return result;
}

}  // namespace korvane
