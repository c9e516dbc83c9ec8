#include "korvane/tts/supertonic3/Supertonic3Synthesizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include "korvane/shared/MultiArray+Values.h"
#include "korvane/tts/supertonic3/Supertonic3Error.h"
#include "korvane/tts/supertonic3/Supertonic3ModelStore.h"
#include "korvane/tts/supertonic3/Supertonic3MultiArray.h"
#include "platform/ml/Model.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

namespace {

using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using Inputs = std::map<std::string, FeatureValue>;

constexpr float slowestDivisor = 0.05f;
constexpr float shortestDuration = 0.05f;
// Beyond this a duration sizes the latent and the output without bound.
constexpr float longestDuration = 600.0f;

// The wrappers rename any failure to build an input.
template <typename T, typename Make>
MultiArray input(const std::vector<T>& values, const std::vector<std::int64_t>& shape, Make make) {
    try {
        MultiArray::Shape sizes;
        for (std::int64_t dim : shape) {
            if (dim < 0) throw std::invalid_argument("negative dimension " + std::to_string(dim));
            sizes.push_back(static_cast<std::size_t>(dim));
        }
        return make(values, sizes);
    } catch (const std::exception& error) {
        throw Supertonic3Error::invalidTensorShape("tensor", Supertonic3Error::listText(shape),
                                                   "len=" + std::to_string(values.size()) + " (" + platform::describe(error) + ")");
    }
}

MultiArray floatInput(const std::vector<float>& values, const std::vector<std::int64_t>& shape) {
    return input(values, shape, Supertonic3MultiArray::makeFloat32);
}

// 1 followed by the style's dims without their first entry.
std::vector<std::int64_t> styleShape(const std::vector<std::int64_t>& dims) {
    std::vector<std::int64_t> shape = {1};
    if (!dims.empty()) shape.insert(shape.end(), dims.begin() + 1, dims.end());
    return shape;
}

platform::ml::DictionaryFeatureProvider predict(const std::string& stage, const Supertonic3ModelStore::Model& model, Inputs inputs) {
    try {
        return model->predict(platform::ml::DictionaryFeatureProvider(std::move(inputs)));
    } catch (const std::exception& error) {
        throw Supertonic3Error::inferenceFailed(stage, platform::describe(error));
    }
}

MultiArray output(const platform::ml::DictionaryFeatureProvider& outputs, const std::string& stage, const std::string& name) {
    const auto value = outputs.featureValue(name);
    auto array = value ? value->multiArrayValue() : std::nullopt;
    if (!array) throw Supertonic3Error::inferenceFailed(stage, "missing '" + name + "' output");
    return *array;
}

MultiArray reshaped(const MultiArray& array, const MultiArray::Shape& shape) {
    const std::size_t count = MultiArray::elementCount(shape);
    if (array.count() != count)
        throw Supertonic3Error::invalidTensorShape("vector_estimator", Supertonic3MultiArray::shapeText(shape),
                                                   "count=" + std::to_string(array.count()));
    if (array.shape() == shape && array.dataType() == platform::ml::MultiArrayDataType::float32) return array;
    return Supertonic3MultiArray::makeFloat32(readFloats(array), shape);
}

std::vector<std::int32_t> clampedIds(const std::vector<std::int64_t>& ids) {
    std::vector<std::int32_t> clamped;
    clamped.reserve(ids.size());
    for (std::int64_t id : ids)
        clamped.push_back(static_cast<std::int32_t>(
            std::clamp<std::int64_t>(id, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    return clamped;
}

}  // namespace

Supertonic3Synthesizer::Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store, Supertonic3UnicodeProcessor processor,
                                               Supertonic3LatentSampler::UniformSource rng)
    : store_(std::move(store)), processor_(std::move(processor)), rng_(std::move(rng)) {
    // No store can ever give a model.
    if (!store_) throw Supertonic3Error::notInitialized();
}

Supertonic3SynthesisResult Supertonic3Synthesizer::infer(const std::string& text, const std::string& language,
                                                         const Supertonic3VoiceStyle& style, std::int64_t totalSteps, float speed) const {
    if (totalSteps < 0) throw std::invalid_argument("totalSteps must not be negative, not " + std::to_string(totalSteps));
    constexpr std::int64_t width = Supertonic3Constants::textTFixed;
    const auto encoded = processor_.encode({text}, {language});

    const MultiArray textIds = input(clampedIds(encoded.ids.front()), {1, width}, Supertonic3MultiArray::makeInt32);
    const MultiArray textMask = floatInput(encoded.mask.front(), {1, 1, width});
    const MultiArray styleTtl = floatInput(style.ttlValues, styleShape(style.ttlDims));
    const MultiArray styleDp = floatInput(style.dpValues, styleShape(style.dpDims));

    const std::string durationStage = "duration_predictor";
    const auto durationOutputs =
        predict(durationStage, store_->durationPredictor(), {{"text_ids", textIds}, {"text_mask", textMask}, {"style_dp", styleDp}});
    std::vector<float> durations = readFloats(output(durationOutputs, durationStage, "duration"));
    for (float& duration : durations) {
        duration = std::fmax(duration / std::fmax(speed, slowestDivisor), shortestDuration);
        if (!std::isfinite(duration) || duration > longestDuration)
            throw Supertonic3Error::inferenceFailed(durationStage,
                                                    "duration out of range: " + platform::text::shortestDescription(duration));
    }

    const std::string encoderStage = "text_encoder";
    const auto encoderOutputs =
        predict(encoderStage, store_->textEncoder(), {{"text_ids", textIds}, {"text_mask", textMask}, {"style_ttl", styleTtl}});
    const MultiArray textEmb = output(encoderOutputs, encoderStage, "text_emb");

    const Supertonic3Config config = store_->config();
    const auto latent = Supertonic3LatentSampler::sampleNoisyLatent(durations, config.ae.sampleRate, config.ae.baseChunkSize,
                                                                    config.ttl.chunkCompressFactor, config.ttl.latentDim, rng_);
    const auto& dims = latent.dims;
    const MultiArray::Shape latentShape = {static_cast<std::size_t>(dims.bsz), static_cast<std::size_t>(dims.channels),
                                           static_cast<std::size_t>(dims.length)};
    MultiArray current = floatInput(latent.noisyLatent, {dims.bsz, dims.channels, dims.length});
    const MultiArray latentMask = floatInput(latent.latentMask, {dims.bsz, 1, dims.length});

    const std::string estimatorStage = "vector_estimator";
    const auto estimator = store_->vectorEstimator();
    const MultiArray total = floatInput({static_cast<float>(totalSteps)}, {1});
    for (std::int64_t step = 0; step < totalSteps; ++step) {
        const auto outputs = predict(estimatorStage, estimator,
                                     {{"noisy_latent", current},
                                      {"text_emb", textEmb},
                                      {"style_ttl", styleTtl},
                                      {"latent_mask", latentMask},
                                      {"text_mask", textMask},
                                      {"current_step", floatInput({static_cast<float>(step)}, {1})},
                                      {"total_step", total}});
        current = reshaped(output(outputs, estimatorStage, "denoised_latent"), latentShape);
    }

    const std::string vocoderStage = "vocoder";
    const auto vocoderOutputs = predict(vocoderStage, store_->vocoder(), {{"latent", current}});
    std::vector<float> samples = readFloats(output(vocoderOutputs, vocoderStage, "wav"));

    const float duration = durations.empty() ? 0.0f : durations.front();
    const auto wanted = static_cast<std::int64_t>(duration * static_cast<float>(config.ae.sampleRate));
    const auto kept = std::min(static_cast<std::int64_t>(samples.size()), wanted);
    if (kept >= 1) samples.resize(static_cast<std::size_t>(kept));
    return {std::move(samples), duration};
}

}  // namespace korvane
