#include <algorithm>
#include <climits>
#include <string>

#include "korvane/diarizer/offline/core/OfflineDiarizationError.h"
#include "korvane/diarizer/offline/extraction/OfflineEmbeddingExtractor.h"
#include "korvane/shared/ANEMemoryOptimizer.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::ml::FeatureDescription;
using platform::ml::FeatureType;
using platform::ml::MultiArrayConstraint;
using Shape = OfflineEmbeddingExtractor::Shape;
using Dimensions = std::vector<std::optional<std::size_t>>;

namespace {

// The input shapes come from the model descriptions, where a flexible dimension has no size:
// these rules pick a usable fixed shape, falling back to the pipeline's own sizes.

std::size_t resolveElementCount(const MultiArrayConstraint* constraint, std::size_t fallback) {
    if (!constraint || constraint->shape.empty()) return fallback;
    const Dimensions& shape = constraint->shape;
    if (shape.back().value_or(0) >= 1) return *shape.back();
    if (shape.size() >= 2 && shape[shape.size() - 2].value_or(0) >= 1) return *shape[shape.size() - 2];
    return fallback;
}

std::size_t dimensionHint(const MultiArrayConstraint& constraint) {
    if (!constraint.enumeratedShapes.empty() && !constraint.enumeratedShapes.front().empty())
        return constraint.enumeratedShapes.front().size();
    if (!constraint.shape.empty()) return constraint.shape.size();
    return constraint.shapeRanges.size();
}

std::size_t fallbackValue(const Shape& fallback, std::size_t i) {
    if (fallback.empty()) return 1;
    return std::max<std::size_t>(1, i < fallback.size() ? fallback[i] : fallback.back());
}

Shape raised(Shape shape) {
    for (auto& dimension : shape) dimension = std::max<std::size_t>(1, dimension);
    return shape;
}

Shape sanitizedShape(const Dimensions& shape, const Shape& fallback) {
    if (shape.empty()) return raised(fallback);
    Shape result(shape.size());
    for (std::size_t i = 0; i < shape.size(); ++i) result[i] = shape[i].value_or(0) >= 1 ? *shape[i] : fallbackValue(fallback, i);
    return result;
}

Shape sanitizedShape(const MultiArrayConstraint& constraint, const Shape& fallback) {
    if (!constraint.enumeratedShapes.empty() && !constraint.enumeratedShapes.front().empty()) {
        const Shape& first = constraint.enumeratedShapes.front();
        return sanitizedShape(Dimensions(first.begin(), first.end()), fallback);
    }
    if (!constraint.shape.empty()) return sanitizedShape(constraint.shape, fallback);
    if (constraint.shapeRanges.empty()) return raised(fallback);
    Shape result(constraint.shapeRanges.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        const std::size_t lower = constraint.shapeRanges[i].lowerBound;
        result[i] = lower >= 1 ? lower : fallbackValue(fallback, i);
    }
    return result;
}

// All ones but the last dimension.
Shape fallbackShape(std::size_t dimensions, std::size_t last) {
    Shape shape(dimensions, 1);
    shape.back() = last;
    return shape;
}

const MultiArrayConstraint* arrayConstraint(const FeatureDescription* feature) {
    if (!feature || feature->type != FeatureType::multiArray || !feature->multiArrayConstraint) return nullptr;
    return &*feature->multiArrayConstraint;
}

bool isArray(const FeatureDescription* feature) {
    return feature && feature->type == FeatureType::multiArray;
}

std::string joinShape(const Shape& shape) {
    std::string text;
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? "×" : "") + std::to_string(shape[i]);
    return text;
}

}  // namespace

OfflineEmbeddingExtractor::OfflineEmbeddingExtractor(ModelPointer fbankModel, ModelPointer embeddingModel, PLDATransform pldaTransform,
                                                     OfflineDiarizerConfig config, Clock clock)
    : fbankModel_(std::move(fbankModel)),
      embeddingModel_(std::move(embeddingModel)),
      pldaTransform_(std::move(pldaTransform)),
      config_(std::move(config)),
      logger_("OfflineEmbedding"),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
    const auto refuse = [this](const std::string& message) {
        logger_.error(message);
        throw OfflineDiarizationError::processingFailed(message);
    };
    const platform::ml::ModelDescription* fbank = fbankModel_ ? &fbankModel_->description() : nullptr;
    const platform::ml::ModelDescription* embedding = embeddingModel_ ? &embeddingModel_->description() : nullptr;

    const MultiArrayConstraint* audio = fbank ? arrayConstraint(fbank->input(fbankInputName)) : nullptr;
    if (!audio) refuse("FBANK model is missing `audio` multiarray input; required for offline pipeline");
    const auto windowSamples = static_cast<std::size_t>(std::max<std::int64_t>(0, config_.samplesPerWindow()));
    audioSampleCount_ = std::max<std::size_t>(1, std::min(resolveElementCount(audio, windowSamples), windowSamples));
    fbankInputShape_ = sanitizedShape(*audio, fallbackShape(std::max<std::size_t>(3, dimensionHint(*audio)), audioSampleCount_));

    if (!isArray(fbank->output(fbankOutputName))) refuse("FBANK model missing `fbank_features` multiarray output");
    if (!embedding || !isArray(embedding->input(fbankFeatureName))) refuse("Embedding model missing `fbank_features` multiarray input");
    const MultiArrayConstraint* weights = arrayConstraint(embedding->input(weightInputName));
    if (!weights) refuse("Embedding model missing `weights` multiarray input");
    // Capped so that no model description can make the resampled masks unaddressable.
    weightFrameCount_ = static_cast<int>(std::clamp<std::size_t>(resolveElementCount(weights, defaultWeightFrameCount), 1, INT_MAX));
    weightInputShape_ = sanitizedShape(
        *weights, fallbackShape(std::max<std::size_t>(2, dimensionHint(*weights)), static_cast<std::size_t>(weightFrameCount_)));
    // Both inputs are allocated for every window at the shapes the model files declare.
    for (const auto& [input, shape] :
         {std::pair{"FBANK model's `audio`", &fbankInputShape_}, {"Embedding model's `weights`", &weightInputShape_}}) {
        std::size_t values = 1;
        bool overflow = false;
        for (std::size_t dimension : *shape) overflow = overflow || __builtin_mul_overflow(values, dimension, &values);
        if (overflow || values > maximumInputValues)
            refuse(std::string(input) + " input of shape " + joinShape(*shape) + " holds " +
                   (overflow ? std::string("more than 2^64") : std::to_string(values)) + " values, above the limit of " +
                   std::to_string(maximumInputValues));
    }
    modelBatchLimit_ = std::min(maxBatchSize, std::max(1, config_.embedding.batchSize));
    if (!embedding->output(embeddingOutputName)) refuse("Embedding model missing `embedding` multiarray output");

    logger_.debug(std::string("Offline embedding configured with FBANK input ") + fbankInputName + "[" + joinShape(fbankInputShape_) +
                  "] → " + fbankOutputName + "; embedding consumes " + fbankFeatureName + " + " + weightInputName + "[" +
                  joinShape(weightInputShape_) + "] (frames=" + std::to_string(weightFrameCount_) +
                  "), maxBatch=" + std::to_string(modelBatchLimit_) + ", output=" + embeddingOutputName);
}

}  // namespace korvane
