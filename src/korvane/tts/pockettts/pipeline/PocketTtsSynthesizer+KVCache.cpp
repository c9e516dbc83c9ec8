#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "korvane/shared/AppLogger.h"
#include "korvane/tts/pockettts/PocketTTSError.h"
#include "korvane/tts/pockettts/PocketTtsConstants.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsLayerKeys.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer+KVCache.h"
#include "korvane/tts/pockettts/pipeline/PocketTtsSynthesizer.h"
#include "platform/ml/Model.h"

namespace korvane::PocketTtsSynthesizer {

namespace ml = platform::ml;

namespace {

constexpr auto capacity = PocketTtsConstants::kvCacheMaxLen;
constexpr auto width = PocketTtsConstants::transformerDim;  // floats per cache position of one plane
const ml::MultiArray::Shape cacheShape{2, 1, static_cast<std::size_t>(capacity), 16, 64};

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// a × b, held at the int64 limits instead of overflowing.
std::int64_t saturatedProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

ml::MultiArray positionArray(float value) {
    ml::MultiArray position({1}, ml::MultiArrayDataType::float32);
    position.data<float>()[0] = value;
    return position;
}

void checkBeforeStep(const KVCacheState& state, const PocketTtsLayerKeys& keys, const std::string& modelName) {
    const std::size_t layers = keys.cacheKeys.size();
    if (keys.positionKeys.size() != layers || state.caches.size() != layers || state.positions.size() != layers) {
        throw PocketTTSError::processingFailed(modelName + " layer keys name " + std::to_string(layers) + " caches and " +
                                               std::to_string(keys.positionKeys.size()) + " positions, the KV cache state holds " +
                                               std::to_string(state.caches.size()) + " and " + std::to_string(state.positions.size()));
    }
    // The model writes at the position it is given: at the capacity it would write past its cache.
    const std::int32_t position = kvCachePosition(state);
    if (position >= capacity) {
        throw PocketTTSError::processingFailed(modelName + " cannot run at KV cache position " + number(position) + ": capacity is " +
                                               number(capacity));
    }
}

std::map<std::string, ml::FeatureValue> stateInputs(const KVCacheState& state) {
    std::map<std::string, ml::FeatureValue> inputs;
    for (std::size_t i = 0; i < state.caches.size(); ++i) {
        inputs.insert_or_assign("cache" + std::to_string(i), state.caches[i]);
        inputs.insert_or_assign("position" + std::to_string(i), state.positions[i]);
    }
    return inputs;
}

// Layer by layer, so a failure leaves the layers before it updated.
void storeStateOutputs(const ml::FeatureProvider& result, KVCacheState& state, const PocketTtsLayerKeys& keys,
                       const std::string& modelName) {
    for (std::size_t i = 0; i < keys.cacheKeys.size(); ++i) {
        auto cache = arrayOutput(result, keys.cacheKeys[i]);
        if (!cache) throw PocketTTSError::processingFailed("Missing " + modelName + " cache output: " + keys.cacheKeys[i]);
        auto position = arrayOutput(result, keys.positionKeys[i]);
        if (!position) throw PocketTTSError::processingFailed("Missing " + modelName + " position output: " + keys.positionKeys[i]);
        state.caches[i] = std::move(*cache);
        state.positions[i] = std::move(*position);
    }
}

// The state's caches as the backings of the cache outputs, when they are to be written in place.
// A key the model lacks gets none, so its absence is reported as the step's own error.
ml::PredictionOptions cacheBackings(const KVCacheState& state, const ml::Model& model, const PocketTtsLayerKeys& keys, CacheWrites writes) {
    ml::PredictionOptions options;
    if (writes != CacheWrites::inPlace) return options;
    for (std::size_t i = 0; i < keys.cacheKeys.size(); ++i) {
        const auto& outputs = model.description().outputs;
        const bool known = std::any_of(outputs.begin(), outputs.end(), [&](const auto& d) { return d.name == keys.cacheKeys[i]; });
        if (known) options.outputBackings.insert_or_assign(keys.cacheKeys[i], state.caches[i]);
    }
    return options;
}

ml::MultiArray copyOf(const ml::MultiArray& source) {
    ml::MultiArray copy(source.shape(), source.dataType());
    // Every byte of each element, through the source's strides when it has padding.
    if (source.isContiguous()) {
        const std::size_t bytes = source.count() * ml::elementSize(source.dataType());
        if (bytes > 0) std::memcpy(copy.dataPointer(), source.dataPointer(), bytes);
    } else {
        ml::copyElements(source, copy);
    }
    return copy;
}

}  // namespace

KVCacheState emptyKVCacheState(std::int64_t layers) {
    KVCacheState state;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        state.caches.emplace_back(cacheShape, ml::MultiArrayDataType::float32);  // zero-filled
        state.positions.push_back(positionArray(0));
    }
    return state;
}

KVCacheState kvCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot, std::int64_t layers) {
    const auto snapshotLayers = static_cast<std::int64_t>(snapshot.layers.size());
    if (snapshotLayers != layers) {
        throw PocketTTSError::processingFailed("voice snapshot layer count " + number(snapshotLayers) + " != model layer count " +
                                               number(layers));
    }
    const std::int64_t seqLen = snapshot.cacheSeqLen;
    if (seqLen > capacity) {
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + number(seqLen) + " exceeds model capacity " + number(capacity));
    }
    const std::int64_t expected = saturatedProduct(seqLen, 2 * width);
    KVCacheState state;
    for (std::size_t i = 0; i < snapshot.layers.size(); ++i) {
        const auto& layer = snapshot.layers[i];
        // The offset is where the model writes next; the room left is the capacity less it.
        if (layer.offset < 0 || layer.offset > capacity) {
            throw PocketTTSError::processingFailed("voice snapshot layer " + std::to_string(i) + " offset " + number(layer.offset) +
                                                   " lies outside the model's positions 0 to " + number(capacity));
        }
        const auto actual = static_cast<std::int64_t>(layer.cache.size());
        if (actual != expected) {
            throw PocketTTSError::processingFailed("voice snapshot layer " + std::to_string(i) + " has " + number(actual) +
                                                   " floats, expected " + number(expected));
        }
        ml::MultiArray cache(cacheShape, ml::MultiArrayDataType::float32);
        const std::size_t plane = layer.cache.size() / 2;
        if (plane > 0) {
            float* data = cache.data<float>();
            std::memcpy(data, layer.cache.data(), plane * sizeof(float));
            std::memcpy(data + capacity * width, layer.cache.data() + plane, plane * sizeof(float));
        }
        state.caches.push_back(std::move(cache));
        state.positions.push_back(positionArray(static_cast<float>(layer.offset)));
    }
    return state;
}

KVCacheState cloneKVCacheState(const KVCacheState& state) {
    KVCacheState copy;
    for (const auto& cache : state.caches) copy.caches.push_back(copyOf(cache));
    for (const auto& position : state.positions) copy.positions.push_back(copyOf(position));
    return copy;
}

std::int32_t kvCachePosition(const KVCacheState& state) {
    if (state.positions.empty() || state.positions[0].count() == 0) return 0;
    return ml::saturatedInt32(state.positions[0].value(0));
}

ml::MultiArray createConditioningToken(std::span<const float> from, std::int64_t offset, std::int64_t dim) {
    const auto size = static_cast<std::int64_t>(from.size());
    if (offset < 0 || dim < 0 || offset > size || dim > size - offset) {
        throw PocketTTSError::processingFailed("conditioning token of " + number(dim) + " floats at offset " + number(offset) +
                                               " is past the end of " + number(size) + " floats");
    }
    return float32Array({1, 1, static_cast<std::size_t>(dim)},
                        from.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(dim)));
}

void runCondStep(const ml::MultiArray& conditioning, KVCacheState& state, const ml::Model& model, const PocketTtsLayerKeys& layerKeys,
                 CacheWrites writes) {
    const std::string modelName = "cond_step";
    checkBeforeStep(state, layerKeys, modelName);
    auto inputs = stateInputs(state);
    inputs.insert_or_assign("conditioning", conditioning);
    const auto result = model.predict(ml::DictionaryFeatureProvider(std::move(inputs)), cacheBackings(state, model, layerKeys, writes));
    storeStateOutputs(result, state, layerKeys, modelName);
}

FlowLMStepResult runFlowLMStep(const ml::MultiArray& sequence, const ml::MultiArray& bosEmb, KVCacheState& state, const ml::Model& model,
                               const PocketTtsLayerKeys& layerKeys, CacheWrites writes) {
    const std::string modelName = "flowlm_step";
    if (!layerKeys.transformerOut || !layerKeys.eosLogit) {
        throw PocketTTSError::processingFailed("flowlm_step layer keys missing transformer/eos outputs");
    }
    checkBeforeStep(state, layerKeys, modelName);
    auto inputs = stateInputs(state);
    inputs.insert_or_assign("sequence", sequence);
    inputs.insert_or_assign("bos_emb", bosEmb);
    const auto result = model.predict(ml::DictionaryFeatureProvider(std::move(inputs)), cacheBackings(state, model, layerKeys, writes));

    auto transformerOut = arrayOutput(result, *layerKeys.transformerOut);
    if (!transformerOut) throw PocketTTSError::processingFailed("Missing flowlm_step transformer output");
    const auto eos = arrayOutput(result, *layerKeys.eosLogit);
    if (!eos) throw PocketTTSError::processingFailed("Missing flowlm_step EOS logit");
    const float eosLogit = readFloats(*eos, 1, "flowlm_step EOS logit '" + *layerKeys.eosLogit + "'")[0];
    storeStateOutputs(result, state, layerKeys, modelName);
    return {std::move(*transformerOut), eosLogit};
}

namespace {

// The voice's starting state, after checking what its conditioning steps will need.
KVCacheState voiceStartState(const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                             const PocketTtsLayerKeys& layerKeys) {
    const auto layers = static_cast<std::int64_t>(layerKeys.cacheKeys.size());
    KVCacheState state = voiceData.cacheSnapshot ? kvCacheStateFromSnapshot(*voiceData.cacheSnapshot, layers) : emptyKVCacheState(layers);
    if (voiceData.cacheSnapshot || voiceData.promptLength <= 0) return state;
    if (!bosBeforeVoice) {
        throw PocketTTSError::processingFailed(
            "PocketTTS v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack to get "
            "constants_bin/bos_before_voice.bin (added in the Korvane #592 fix).");
    }
    if (static_cast<std::int64_t>(bosBeforeVoice->size()) != width) {
        throw PocketTTSError::processingFailed("bos_before_voice has " + std::to_string(bosBeforeVoice->size()) + " floats, expected " +
                                               number(width));
    }
    const auto promptFloats = static_cast<std::int64_t>(voiceData.audioPrompt.size());
    const std::int64_t needed = saturatedProduct(voiceData.promptLength, width);
    if (promptFloats < needed) {
        throw PocketTTSError::processingFailed("voice prompt has " + number(promptFloats) + " floats, expected " + number(needed) +
                                               " for " + number(voiceData.promptLength) + " frames");
    }
    return state;
}

// A cloned voice's steps: bos_before_voice, then each prompt frame. A snapshot needs none.
void conditionOnVoice(KVCacheState& state, const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                      const ml::Model& model, const PocketTtsLayerKeys& layerKeys) {
    if (voiceData.cacheSnapshot || voiceData.promptLength <= 0) return;
    runCondStep(createConditioningToken(*bosBeforeVoice, 0, width), state, model, layerKeys, CacheWrites::inPlace);
    for (std::int64_t frame = 0; frame < voiceData.promptLength; ++frame)
        runCondStep(createConditioningToken(voiceData.audioPrompt, frame * width, width), state, model, layerKeys, CacheWrites::inPlace);
}

}  // namespace

KVCacheState prefillVoiceKVCache(const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                                 const ml::Model& model, const PocketTtsLayerKeys& layerKeys) {
    KVCacheState state = voiceStartState(voiceData, bosBeforeVoice, layerKeys);
    conditionOnVoice(state, voiceData, bosBeforeVoice, model, layerKeys);
    return state;
}

KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData, const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice, const ml::Model& model,
                            const PocketTtsLayerKeys& layerKeys) {
    KVCacheState state = voiceStartState(voiceData, bosBeforeVoice, layerKeys);
    for (std::size_t i = 0; i < textEmbeddings.size(); ++i) {
        if (static_cast<std::int64_t>(textEmbeddings[i].size()) < width) {
            throw PocketTTSError::processingFailed("text embedding " + std::to_string(i) + " has " +
                                                   std::to_string(textEmbeddings[i].size()) + " floats, expected at least " +
                                                   number(width));
        }
    }
    conditionOnVoice(state, voiceData, bosBeforeVoice, model, layerKeys);
    for (const auto& embedding : textEmbeddings)
        runCondStep(createConditioningToken(embedding, 0, width), state, model, layerKeys, CacheWrites::inPlace);

    logger().info("KV cache prefilled to position " + number(kvCachePosition(state)));
    return state;
}

}  // namespace korvane::PocketTtsSynthesizer
