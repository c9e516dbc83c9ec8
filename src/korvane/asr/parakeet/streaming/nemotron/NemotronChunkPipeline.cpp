#include "korvane/asr/parakeet/streaming/nemotron/NemotronChunkPipeline.h"

#include <algorithm>
#include <limits>
#include <string>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/streaming/EncoderCacheManager.h"
#include "korvane/asr/parakeet/streaming/nemotron/NemotronStreamingConfig.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"

namespace korvane::NemotronChunkPipeline {

using platform::ml::DictionaryFeatureProvider;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

// Element [0, i, t] of a rank-3 float32 array.
float at(const MultiArray& array, std::size_t i, std::size_t t) {
    const auto& strides = array.strides();
    return array.data<float>()[i * strides[1] + t * strides[2]];
}

std::string shapeText(const MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

// A new [1, count, 1] float32 array holding element [0, i, t] of `source` for every i < count.
MultiArray column(const MultiArray& source, std::size_t count, std::size_t t) {
    MultiArray out({1, count, 1}, MultiArrayDataType::float32);
    float* values = out.data<float>();
    for (std::size_t i = 0; i < count; ++i) values[i] = at(source, i, t);
    return out;
}

MultiArray scalarInt(std::int32_t value, MultiArray::Shape shape) {
    MultiArray array(std::move(shape), MultiArrayDataType::int32);
    array.data<std::int32_t>()[0] = value;
    return array;
}

}  // namespace

void requireFrames(const MultiArray& array, std::size_t minimumChannels, const char* what) {
    if (array.dataType() != MultiArrayDataType::float32 || array.shape().size() != 3 || array.shape()[0] < 1 ||
        array.shape()[1] < minimumChannels) {
        throw ASRError::processingFailed(std::string(what) + " has shape " + shapeText(array.shape()) + " of " +
                                         std::string(platform::ml::name(array.dataType())) + "; expected [1, " +
                                         std::to_string(minimumChannels) + " or more, frames] of 32-bit floats");
    }
}

MultiArray prependMelCache(const MultiArray& mel, const std::optional<MultiArray>& melCache, const NemotronStreamingConfig& config) {
    const auto bins = static_cast<std::size_t>(config.melFeatures);
    const auto total = static_cast<std::size_t>(config.totalMelFrames);
    const auto pre = static_cast<std::size_t>(config.preEncodeCache);
    MultiArray input({1, bins, total}, MultiArrayDataType::float32);
    float* out = input.data<float>();
    if (melCache) {
        // A cache made under another configuration is cut to fit this one.
        const std::size_t cacheBins = std::min(bins, melCache->shape()[1]);
        const std::size_t frames = std::min(pre, melCache->shape()[2]);
        for (std::size_t b = 0; b < cacheBins; ++b)
            for (std::size_t j = 0; j < frames; ++j) out[b * total + j] = at(*melCache, b, j);
    }
    const std::size_t fresh = std::min(total - pre, mel.shape()[2]);
    for (std::size_t b = 0; b < bins; ++b)
        for (std::size_t j = 0; j < fresh; ++j) out[b * total + pre + j] = at(mel, b, j);
    return input;
}

MultiArray extractMelCache(const MultiArray& mel, const NemotronStreamingConfig& config) {
    const auto bins = static_cast<std::size_t>(config.melFeatures);
    const std::size_t frames = mel.shape()[2];
    const std::size_t kept = std::min(frames, static_cast<std::size_t>(config.preEncodeCache));
    MultiArray cache({1, bins, kept}, MultiArrayDataType::float32);
    float* out = cache.data<float>();
    for (std::size_t b = 0; b < bins; ++b)
        for (std::size_t j = 0; j < kept; ++j) out[b * kept + j] = at(mel, b, frames - kept + j);
    return cache;
}

MultiArray extractEncoderStep(const MultiArray& encoded, std::size_t timeIndex) {
    return column(encoded, encoded.shape()[1], timeIndex);
}

MultiArray sliceDecoderOutput(const MultiArray& decoderOutput) {
    return column(decoderOutput, decoderOutput.shape()[1], 0);
}

std::size_t argmax(const MultiArray& logits) {
    const std::size_t count = logits.count();
    std::size_t best = 0;
    if (logits.isContiguous()) {
        const float* values = logits.data<float>();
        for (std::size_t i = 1; i < count; ++i)
            if (values[i] > values[best]) best = i;
        return best;
    }
    double bestValue = count ? logits[0] : 0;
    for (std::size_t i = 1; i < count; ++i) {
        const double value = logits[i];
        if (value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return best;
}

DecoderState decodeFrames(const platform::ml::Model& decoder, const platform::ml::Model& joint, const MultiArray& encoded,
                          std::int64_t blankIdx, const DecoderState& start, std::vector<int>& tokens) {
    DecoderState state = start;
    const MultiArray tokenLength = scalarInt(1, {1});
    const std::size_t frames = encoded.shape()[2];
    for (std::size_t t = 0; t < frames; ++t) {
        const MultiArray frame = extractEncoderStep(encoded, t);
        for (int symbol = 0; symbol < maxSymbolsPerFrame; ++symbol) {
            auto prediction = decoder.predict(DictionaryFeatureProvider(
                {{"token", scalarInt(state.token, {1, 1})}, {"token_length", tokenLength}, {"h_in", state.h}, {"c_in", state.c}}));
            auto decoderOut = EncoderCacheManager::arrayOutput(prediction, "decoder_out");
            auto hOut = EncoderCacheManager::arrayOutput(prediction, "h_out");
            auto cOut = EncoderCacheManager::arrayOutput(prediction, "c_out");
            if (!decoderOut || !hOut || !cOut) throw ASRError::processingFailed("Decoder failed");
            requireFrames(*decoderOut, 1, "Decoder output \"decoder_out\"");
            if (decoderOut->shape()[2] == 0) throw ASRError::processingFailed("Decoder output \"decoder_out\" holds no time step");

            auto scores = joint.predict(DictionaryFeatureProvider({{"encoder", frame}, {"decoder", sliceDecoderOutput(*decoderOut)}}));
            auto logits = EncoderCacheManager::arrayOutput(scores, "logits");
            if (!logits) throw ASRError::processingFailed("Joint failed");
            if (logits->dataType() != MultiArrayDataType::float32 || logits->count() == 0)
                throw ASRError::processingFailed("Joint output \"logits\" must hold 32-bit floats");

            const std::size_t best = argmax(*logits);
            if (static_cast<std::int64_t>(best) == blankIdx) break;
            if (best > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw ASRError::processingFailed("Joint output \"logits\" has more entries than token ids");
            const auto token = static_cast<std::int32_t>(best);
            tokens.push_back(token);
            state = DecoderState{token, *hOut, *cOut};
        }
    }
    return state;
}

}  // namespace korvane::NemotronChunkPipeline
