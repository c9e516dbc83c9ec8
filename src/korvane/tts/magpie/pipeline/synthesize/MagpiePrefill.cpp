#include "korvane/tts/magpie/pipeline/synthesize/MagpiePrefill.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "korvane/tts/magpie/MagpieError.h"
#include "korvane/tts/magpie/pipeline/synthesize/MagpieKvCache.h"

namespace korvane {

namespace ml = platform::ml;

namespace {

// The caller's contract, checked so that a wrong size never reads past the embedding.
void requireRows(std::span<const float> embedding, std::int64_t rows, std::int64_t width) {
    if (rows < 0 || width < 0 || embedding.size() != static_cast<std::size_t>(rows) * static_cast<std::size_t>(width)) {
        throw std::invalid_argument("speaker embedding of " + std::to_string(embedding.size()) + " values is not " + std::to_string(rows) +
                                    " rows of " + std::to_string(width));
    }
}

ml::MultiArray audioEmbed(std::span<const float> values, std::size_t rows, std::size_t width) {
    ml::MultiArray array({1, rows, width}, ml::MultiArrayDataType::float32);
    if (!values.empty()) std::memcpy(array.dataPointer(), values.data(), values.size_bytes());
    return array;
}

}  // namespace

MagpiePrefill::MagpiePrefill(std::shared_ptr<const ml::Model> decoderStep) : decoderStep_(std::move(decoderStep)) {
    if (!decoderStep_) throw MagpieError::notInitialized();
}

void MagpiePrefill::prefillFast(const ml::Model& decoderPrefill, const Inputs& inputs, MagpieKvCache& cache) const {
    requireRows(inputs.speakerEmbedding, inputs.speakerContextLength, inputs.dModel);
    const ml::DictionaryFeatureProvider features({
        {"audio_embed", audioEmbed(inputs.speakerEmbedding, static_cast<std::size_t>(inputs.speakerContextLength),
                                   static_cast<std::size_t>(inputs.dModel))},
        {"encoder_output", inputs.encoderOutput},
        {"encoder_mask", inputs.encoderMask},
    });
    const auto outputs = decoderPrefill.predict(features);
    // The positions come from the context length, not from the model.
    cache.seedFromPrefillOutputs(outputs, inputs.speakerContextLength);
}

void MagpiePrefill::prefill(const Inputs& inputs, MagpieKvCache& cache) const {
    requireRows(inputs.speakerEmbedding, inputs.speakerContextLength, inputs.dModel);
    const auto width = static_cast<std::size_t>(inputs.dModel);
    for (std::int64_t t = 0; t < inputs.speakerContextLength; ++t) {
        std::map<std::string, ml::MultiArray> arrays = {
            {"audio_embed", audioEmbed(inputs.speakerEmbedding.subspan(static_cast<std::size_t>(t) * width, width), 1, width)},
            {"encoder_output", inputs.encoderOutput},
            {"encoder_mask", inputs.encoderMask},
        };
        cache.addInputs(arrays);
        std::map<std::string, ml::FeatureValue> features;
        for (auto& [name, array] : arrays) features.emplace(name, std::move(array));
        cache.absorbOutputs(decoderStep_->predict(ml::DictionaryFeatureProvider(std::move(features))));
    }
    logger_.info("Prefill complete: position = " + std::to_string(cache.position()));
}

MagpiePrefill::Unconditional MagpiePrefill::makeUnconditional(const ml::MultiArray::Shape& encoderOutputShape, std::int64_t maxTextLen) {
    Unconditional result{ml::MultiArray(encoderOutputShape, ml::MultiArrayDataType::float32),
                         ml::MultiArray({1, static_cast<std::size_t>(maxTextLen)}, ml::MultiArrayDataType::float32)};
    zeroFillFloat(result.encoderOutput);
    zeroFillFloat(result.encoderMask);
    if (result.encoderMask.count() > 0) result.encoderMask.setValue(0, 1.0);
    return result;
}

}  // namespace korvane
