// One model window through preprocessor, encoder and decoder.
#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane/asr/parakeet/ASRError.h"
#include "korvane/asr/parakeet/tdt/AsrManager.h"
#include "korvane/asr/parakeet/tdt/decoder/TdtDecoderV3.h"
#include "korvane/shared/ASRConstants.h"
#include "korvane/shared/MLArrayCache.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/ml/Model.h"

namespace korvane {

using platform::concurrency::throwIfCancelled;
using platform::ml::DictionaryFeatureProvider;
using platform::ml::FeatureValue;
using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {

// Hands the audio array back to the shared cache however the inference ends.
class CacheReturn {
public:
    explicit CacheReturn(MultiArray array) : array_(std::move(array)) {}
    ~CacheReturn() { sharedMLArrayCache().returnArray(array_); }
    CacheReturn(const CacheReturn&) = delete;
    CacheReturn& operator=(const CacheReturn&) = delete;

private:
    MultiArray array_;
};

int integerValue(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, double{std::numeric_limits<int>::min()}, double{std::numeric_limits<int>::max()}));
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

AsrManager::InferenceResult AsrManager::executeMLInferenceWithTimings(std::span<const float> samples, TdtDecoderState& decoderState,
                                                                      const InferenceParameters& parameters) {
    const auto& [originalLength, actualAudioFrames, contextFrameAdjustment, isLastChunk, globalFrameOffset, language,
                 emitTokensAfterGlobalFrame, initialTimeIndexOverride, stop] = parameters;
    const DictionaryFeatureProvider input = preparePreprocessorInput(samples, originalLength);
    const CacheReturn audioReturn(input.multiArray("audio_signal"));

    const Loaded loaded = snapshot();
    if (!loaded.preprocessor) throw ASRError::notInitialized();
    throwIfCancelled(stop);
    DictionaryFeatureProvider encoderOutput = loaded.preprocessor->predict(input, predictionOptions_);
    if (loaded.encoder) {
        const DictionaryFeatureProvider encoderInput = prepareEncoderInput(*loaded.encoder, encoderOutput, input);
        throwIfCancelled(stop);
        encoderOutput = loaded.encoder->predict(encoderInput, predictionOptions_);
    }

    const MultiArray encoder = extractFeatureValue(encoderOutput, "encoder", "Invalid encoder output");
    const MultiArray encoderLength = extractFeatureValue(encoderOutput, "encoder_length", "Invalid encoder output length");
    if (encoderLength.count() == 0) throw ASRError::processingFailed("Invalid encoder output length");
    const int encoderSequenceLength = integerValue(encoderLength.value(0));
    const int frameCount = actualAudioFrames ? *actualAudioFrames
                                             : static_cast<int>(ASRConstants::calculateEncoderFrames(
                                                   originalLength.value_or(static_cast<int>(samples.size()))));

    if (!loaded.asrModels || !loaded.decoder || !loaded.joint) throw ASRError::notInitialized();
    TdtHypothesis hypothesis = decode(loaded, encoder, decoderState,
                                      {.encoderSequenceLength = encoderSequenceLength,
                                       .actualAudioFrames = frameCount,
                                       .contextFrameAdjustment = contextFrameAdjustment,
                                       .isLastChunk = isLastChunk,
                                       .globalFrameOffset = globalFrameOffset,
                                       .language = language,
                                       .emitTokensAfterGlobalFrame = emitTokensAfterGlobalFrame,
                                       .initialTimeIndexOverride = initialTimeIndexOverride,
                                       .stop = stop});
    return {std::move(hypothesis), encoderSequenceLength};
}

TdtHypothesis AsrManager::decode(const Loaded& loaded, const MultiArray& encoderOutput, TdtDecoderState& decoderState,
                                 const TdtDecoderV3::DecodeParameters& parameters) const {
    const AsrModelVersion version = loaded.asrModels->version;
    const std::optional<Language>& language = parameters.language;
    ASRConfig decoderConfig = config_;
    decoderConfig.tdtConfig.blankId = blankId(version);
    decoderConfig.encoderHiddenSize = encoderHiddenSize(version);
    const platform::ml::Model& decoderModel = *loaded.decoder;
    const platform::ml::Model& jointModel = *loaded.joint;
    const auto decodeWithoutHints = [&](const ASRConfig& configuration) {
        TdtDecoderV3::DecodeParameters withoutHints = parameters;
        withoutHints.language = std::nullopt;
        withoutHints.emitTokensAfterGlobalFrame = std::nullopt;
        withoutHints.initialTimeIndexOverride = std::nullopt;
        return TdtDecoderV3(AppLogger("TDT"), configuration)
            .decodeWithTimings(encoderOutput, decoderModel, jointModel, decoderState, withoutHints);
    };

    switch (version) {
        case AsrModelVersion::v3: {
            TdtDecoderV3::DecodeParameters withVocabulary = parameters;
            withVocabulary.vocabulary = loaded.vocabulary.get();
            return TdtDecoderV3(AppLogger("TDT"), decoderConfig)
                .decodeWithTimings(encoderOutput, decoderModel, jointModel, decoderState, withVocabulary);
        }
        case AsrModelVersion::ctcZhCn:
            throw ASRError::processingFailed("CTC-only model .ctcZhCn does not support TDT decoding. Use CtcZhCnManager instead.");
        case AsrModelVersion::tdtJa:
            if (language) {
                logger_.debug(
                    "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports Latin/Cyrillic only; Japanese output is "
                    "always kept.");
            }
            return decodeWithoutHints(decoderConfig);
        case AsrModelVersion::v2:
        case AsrModelVersion::tdtCtc110m:
            if (language) {
                logger_.debug("Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is " +
                              std::string(name(version)) + ".");
            }
            return decodeWithoutHints(TdtDecoderV2(decoderConfig).config);
    }
    throw ASRError::processingFailed("Unknown model version");
}

DictionaryFeatureProvider AsrManager::preparePreprocessorInput(std::span<const float> samples, std::optional<int> actualLength) {
    MultiArray audio = sharedMLArrayCache().getArray({1, samples.size()}, MultiArrayDataType::float32);
    std::copy(samples.begin(), samples.end(), audio.data<float>());
    const MultiArray length = createScalarArray(actualLength.value_or(static_cast<int>(samples.size())), {1}, MultiArrayDataType::int32);
    return createFeatureProvider({{"audio_signal", audio}, {"audio_length", length}});
}

DictionaryFeatureProvider AsrManager::prepareEncoderInput(const platform::ml::Model& encoder, const DictionaryFeatureProvider& preprocessorOutput,
                                                          const platform::ml::FeatureProvider& originalInput) {
    const auto& inputs = encoder.description().inputs;
    const bool allPresent = std::all_of(inputs.begin(), inputs.end(),
                                        [&](const auto& input) { return preprocessorOutput.featureValue(input.name).has_value(); });
    if (allPresent) return preprocessorOutput;

    std::map<std::string, FeatureValue> merged;
    for (const auto& input : inputs) {
        auto value = preprocessorOutput.featureValue(input.name);
        if (!value) value = originalInput.featureValue(input.name);
        if (!value) {
            throw ASRError::processingFailed("Missing required encoder input: " + input.name + ". Available inputs: " +
                                             joined(preprocessorOutput.featureNames()) +
                                             ", fallback inputs: " + joined(originalInput.featureNames()));
        }
        merged.insert_or_assign(input.name, std::move(*value));
    }
    return DictionaryFeatureProvider(std::move(merged));
}

AsrManager::FrameAlignedAudio AsrManager::frameAlignedAudio(std::vector<float> samples, bool allowAlignment) {
    constexpr std::size_t frame = ASRConstants::samplesPerEncoderFrame;
    const std::size_t count = samples.size();
    const std::size_t aligned = (count + frame - 1) / frame * frame;
    if (allowAlignment && aligned > count && aligned <= static_cast<std::size_t>(ASRConstants::maxModelSamples)) {
        samples.resize(aligned, 0.0f);
        return {std::move(samples), static_cast<int>(aligned)};
    }
    return {std::move(samples), static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()))};
}

MultiArray AsrManager::createScalarArray(double value, const MultiArray::Shape& shape, MultiArrayDataType dataType) {
    MultiArray array(shape, dataType);
    for (std::size_t i = 0; i < array.count(); ++i) array.setValue(i, value);
    return array;
}

MultiArray AsrManager::extractFeatureValue(const platform::ml::FeatureProvider& provider, const std::string& key, const std::string& errorMessage) {
    auto value = provider.featureValue(key);
    auto array = value ? value->multiArrayValue() : std::nullopt;
    if (!array) throw ASRError::processingFailed(errorMessage);
    return *array;
}

DictionaryFeatureProvider AsrManager::createFeatureProvider(const std::vector<std::pair<std::string, MultiArray>>& features) {
    std::map<std::string, FeatureValue> dictionary;
    for (const auto& [name, array] : features) dictionary.insert_or_assign(name, FeatureValue(array));
    return DictionaryFeatureProvider(std::move(dictionary));
}

}  // namespace korvane
