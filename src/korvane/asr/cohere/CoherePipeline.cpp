#include "korvane/asr/cohere/CoherePipeline.h"

#include <algorithm>
#include <string>

#include "korvane/asr/cohere/CohereAsrError.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/FiniteAudio.h"
#include "platform/ml/DictionaryFeatureProvider.h"
#include "platform/ml/Model.h"
#include "platform/ml/PredictionOptions.h"

namespace korvane {

namespace ml = platform::ml;
using CohereAsrConfig::Language;

namespace {

std::string shapeText(const ml::MultiArray::Shape& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
    return text + "]";
}

ml::MultiArray scalarInt32(int value) {
    ml::MultiArray array({1, 1}, ml::MultiArrayDataType::int32);
    *array.data<std::int32_t>() = value;
    return array;
}

// The first index of the highest score.
int bestToken(const std::vector<float>& scores) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] > scores[best]) best = i;
    }
    return static_cast<int>(best);
}

std::string cacheName(char kind, int layer) {
    return std::string(1, kind) + "_cache_" + std::to_string(layer);
}

// A default-built model set holds no models: refused before anything runs.
void requireLoaded(const CoherePipeline::LoadedModels& models) {
    const char* missing = !models.encoder ? (models.decoder ? "encoder" : "encoder and decoder") : !models.decoder ? "decoder" : nullptr;
    if (missing) {
        throw CohereAsrError::modelNotFound(std::string("Models not loaded (no ") + missing +
                                            "); load them with CoherePipeline::loadModels first");
    }
}

}  // namespace

struct CoherePipeline::Encoded {
    ml::MultiArray hidden;
    int encoderValidFrames;
};

const AppLogger& coherePipelineLogger() {
    static const AppLogger logger("CoherePipeline");
    return logger;
}

CoherePipeline::CoherePipeline(CohereMelSpectrogram mel, Clock clock)
    : melExtractor_(std::move(mel)), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

CoherePipeline::~CoherePipeline() = default;

double CoherePipeline::secondsSince(TimePoint start) const {
    return std::chrono::duration<double>(clock_() - start).count();
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribe(std::span<const float> audio, const LoadedModels& models, Language language,
                                                               int maxNewTokens, float repetitionPenalty, int noRepeatNgram) {
    requireFiniteAudio(audio);
    requireLoaded(models);
    std::lock_guard lock(mutex_);
    return transcribeWindow(audio, models,
                            {.language = language,
                             .maxNewTokens = maxNewTokens,
                             .repetitionPenalty = repetitionPenalty,
                             .noRepeatNgram = noRepeatNgram},
                            clock_());
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeLong(std::span<const float> audio, const LoadedModels& models,
                                                                   Language language, int maxNewTokens, float repetitionPenalty,
                                                                   int noRepeatNgram) {
    requireFiniteAudio(audio);
    requireLoaded(models);
    std::lock_guard lock(mutex_);
    const TimePoint start = clock_();
    const DecodingParameters parameters{
        .language = language, .maxNewTokens = maxNewTokens, .repetitionPenalty = repetitionPenalty, .noRepeatNgram = noRepeatNgram};
    constexpr auto window = static_cast<std::size_t>(CohereAsrConfig::maxSamples);
    if (audio.size() <= window) return transcribeWindow(audio, models, parameters, start);

    constexpr auto hop = static_cast<std::size_t>(CohereAsrConfig::chunkHopSeconds * CohereAsrConfig::sampleRate);
    TranscriptionResult result;
    for (std::size_t first = 0;; first += hop) {
        const auto piece = audio.subspan(first, std::min(audio.size() - first, window));
        const auto tokens = recognize(piece, models, parameters, result);
        result.tokenIds = mergeTokenStreams(result.tokenIds, tokens, 32, 4);
        if (first + window >= audio.size()) break;
    }
    result.text = convertTokensToText(result.tokenIds, models.vocabulary);
    result.totalSeconds = secondsSince(start);
    return result;
}

CoherePipeline::TranscriptionResult CoherePipeline::transcribeWindow(std::span<const float> audio, const LoadedModels& models,
                                                                     const DecodingParameters& parameters, TimePoint start) {
    TranscriptionResult result;
    result.tokenIds = recognize(audio, models, parameters, result);
    result.text = convertTokensToText(result.tokenIds, models.vocabulary);
    result.totalSeconds = secondsSince(start);
    return result;
}

std::vector<int> CoherePipeline::recognize(std::span<const float> audio, const LoadedModels& models, const DecodingParameters& parameters,
                                           TranscriptionResult& times) {
    auto mel = melExtractor_.compute(audio);
    auto padded = CohereMelSpectrogram::padOrTruncate(std::move(mel.mel), mel.validFrames, fixedMelFrames);
    if (padded.featureLength < 1) throw CohereAsrError::invalidInput("Audio too short to extract mel features");

    const TimePoint encoderStart = clock_();
    const Encoded encoded = runEncoder(padded.mel, padded.featureLength, *models.encoder);
    times.encoderSeconds += secondsSince(encoderStart);

    const TimePoint decoderStart = clock_();
    auto tokens = decodeCacheExternal(encoded.hidden, encoded.encoderValidFrames, parameters, *models.decoder,
                                      usesStaticSelfMask(models.decoderVariant));
    times.decoderSeconds += secondsSince(decoderStart);
    return tokens;
}

CoherePipeline::Encoded CoherePipeline::runEncoder(const std::vector<std::vector<float>>& paddedMel, int featureLength,
                                                   const ml::Model& encoder) const {
    constexpr auto bands = static_cast<std::size_t>(CohereAsrConfig::numMelBins);
    constexpr auto frames = static_cast<std::size_t>(fixedMelFrames);
    if (paddedMel.size() < bands) {
        throw CohereAsrError::invalidInput("The mel spectrogram has " + std::to_string(paddedMel.size()) + " bands; the encoder needs " +
                                           std::to_string(bands));
    }
    ml::MultiArray features({1, bands, frames}, ml::MultiArrayDataType::float32);
    float* destination = features.data<float>();
    for (std::size_t b = 0; b < bands; ++b) {
        const auto& row = paddedMel[b];
        std::copy_n(row.begin(), std::min(row.size(), frames), destination + b * frames);
    }
    ml::MultiArray length({1}, ml::MultiArrayDataType::int32);
    *length.data<std::int32_t>() = featureLength;

    const auto output = encoder.predict(ml::DictionaryFeatureProvider({{"input_features", features}, {"feature_length", length}}));
    const auto value = output.featureValue("hidden_states");
    const auto hidden = value ? value->multiArrayValue() : std::nullopt;
    if (!hidden) throw CohereAsrError::encodingFailed("Encoder output missing 'hidden_states'");
    if (hidden->shape().size() < 2) {
        throw CohereAsrError::encodingFailed("Encoder output 'hidden_states' has shape " + shapeText(hidden->shape()) +
                                             ", without a sequence dimension");
    }
    const int sequence = static_cast<int>(std::min<std::size_t>(hidden->shape()[1], static_cast<std::size_t>(INT32_MAX)));
    return {*hidden, encoderValidFrames(featureLength, sequence, fixedMelFrames, fixedEncoderFrames)};
}

std::vector<int> CoherePipeline::decodeCacheExternal(const ml::MultiArray& encoderHidden, int encoderValid,
                                                     const DecodingParameters& parameters, const ml::Model& decoder,
                                                     bool useStaticSelfMask) const {
    const int maxNewTokens = parameters.maxNewTokens;
    const auto prompt = CohereAsrConfig::promptSequence(parameters.language);
    const auto promptLength = static_cast<std::int64_t>(prompt.size());
    // Computed wide: any maxNewTokens is safe, and none reaches past the cache.
    const std::int64_t stepLimit = std::min<std::int64_t>(promptLength + maxNewTokens, CohereAsrConfig::maxSeqLen);
    if (stepLimit <= 0) return {};

    auto cacheType = ml::MultiArrayDataType::float16;
    if (const auto* input = decoder.description().input("k_cache_0"); input && input->multiArrayConstraint) {
        cacheType = input->multiArrayConstraint->dataType;
    }
    // Two sets of caches take turns: a step reads one and writes its updated caches into the
    // other, so no step copies or allocates a cache. Outputs declared otherwise come back as new
    // arrays and are checked below.
    const ml::MultiArray::Shape cacheShape{1, CohereAsrConfig::numDecoderHeads, CohereAsrConfig::maxSeqLen, CohereAsrConfig::headDim};
    std::vector<std::string> caches;
    for (int layer = 0; layer < CohereAsrConfig::numDecoderLayers; ++layer) {
        for (char kind : {'k', 'v'}) caches.push_back(cacheName(kind, layer));
    }
    std::map<std::string, ml::FeatureValue> inputs;
    std::vector<std::optional<ml::MultiArray>> spare(caches.size());
    for (std::size_t i = 0; i < caches.size(); ++i) {
        inputs.emplace(caches[i], ml::MultiArray(cacheShape, cacheType));
        const auto* output = decoder.description().output(caches[i] + "_out");
        const auto* constraint = output && output->multiArrayConstraint ? &*output->multiArrayConstraint : nullptr;
        if (constraint && constraint->dataType == cacheType && constraint->allows(cacheShape))
            spare[i] = ml::MultiArray(cacheShape, cacheType);
    }
    const int sequence = static_cast<int>(std::min<std::size_t>(encoderHidden.shape()[1], static_cast<std::size_t>(INT32_MAX)));
    inputs.insert_or_assign("encoder_hidden_states", encoderHidden);
    inputs.insert_or_assign("cross_attention_mask", buildCrossAttentionMask(sequence, encoderValid, cacheType));

    std::vector<int> history, generated;
    int token = prompt[0];
    for (std::int64_t step = 0;; ++step) {
        const int position = static_cast<int>(step);
        inputs.insert_or_assign("input_id", scalarInt32(token));
        inputs.insert_or_assign("position_id", scalarInt32(position));
        inputs.insert_or_assign("attention_mask", buildSelfAttentionMask(position, useStaticSelfMask, cacheType));
        ml::PredictionOptions options;
        for (std::size_t i = 0; i < caches.size(); ++i) {
            if (spare[i]) options.outputBackings.emplace(caches[i] + "_out", *spare[i]);
        }
        auto output = decoder.predict(ml::DictionaryFeatureProvider(inputs), options);

        const auto logitsValue = output.featureValue("logits");
        const auto logits = logitsValue ? logitsValue->multiArrayValue() : std::nullopt;
        if (!logits) throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
        if (logits->count() == 0)
            throw CohereAsrError::decodingFailed("Decoder output 'logits' has shape " + shapeText(logits->shape()) + ", no scores");
        const bool prompting = step < promptLength - 1;
        int next = 0;
        if (!prompting) {
            auto scores = copyLogitsFloat32(*logits);
            applyRepetitionPenalty(scores, history, parameters.repetitionPenalty);
            applyNoRepeatNgram(scores, history, parameters.noRepeatNgram);
            next = bestToken(scores);
        }
        history.push_back(token);
        if (prompting) {
            token = prompt[static_cast<std::size_t>(step + 1)];
        } else {
            if (next == CohereAsrConfig::SpecialTokens::eosToken) return generated;
            generated.push_back(next);
            token = next;
        }

        for (std::size_t i = 0; i < caches.size(); ++i) {
            const auto value = output.featureValue(caches[i] + "_out");
            const auto updated = value ? value->multiArrayValue() : std::nullopt;
            if (!updated) throw CohereAsrError::decodingFailed("Missing updated cache for layer " + std::to_string(i / 2));
            if (updated->shape() != cacheShape) {
                throw CohereAsrError::decodingFailed("Decoder output '" + caches[i] + "_out' has shape " + shapeText(updated->shape()) +
                                                     ", but the cache fed in has shape " + shapeText(cacheShape));
            }
            auto& fed = inputs.at(caches[i]);
            if (spare[i]) spare[i] = *fed.multiArrayValue();
            fed = *updated;
        }
        if (step + 1 >= stepLimit) return generated;
    }
}

}  // namespace korvane
