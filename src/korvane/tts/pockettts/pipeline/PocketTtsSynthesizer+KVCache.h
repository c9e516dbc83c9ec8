#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korvane/tts/pockettts/assets/PocketTtsVoiceData.h"
#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {
struct PocketTtsLayerKeys;
}

// The transformer's attention caches and the two step models that advance them: the
// conditioning step absorbs one voice frame or text embedding, the flow-LM step produces the
// next hidden state and the end-of-speech logit.
namespace korvane::PocketTtsSynthesizer {

// One cache [2, 1, 512, 16, 64] and one position counter [1] per layer. The steps never write
// into these arrays; they replace them with the model's outputs, so copies of a state share
// arrays until one of them steps (cloneKVCacheState copies).
struct KVCacheState {
    std::vector<platform::ml::MultiArray> caches;
    std::vector<platform::ml::MultiArray> positions;
};

struct FlowLMStepResult {
    platform::ml::MultiArray transformerOut;  // as the model produced it
    float eosLogit = 0;
};

// Float32 zeros.
KVCacheState emptyKVCacheState(std::int64_t layers);
// The snapshot's positions at the start of both planes of each cache, zeros after them; each
// layer's position is its offset.
KVCacheState kvCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot, std::int64_t layers);
// New arrays of the same shapes and types holding the same elements.
KVCacheState cloneKVCacheState(const KVCacheState& state);

// Layer 0's position counter, saturated to int32 (NaN as 0); 0 for a state without layers.
std::int32_t kvCachePosition(const KVCacheState& state);

// A Float32 [1, 1, dim] array of from[offset ..< offset + dim]; a range outside `from` is
// processingFailed.
platform::ml::MultiArray createConditioningToken(std::span<const float> from, std::int64_t offset, std::int64_t dim);

// How a step leaves the state's caches: replaced by the model's new arrays, or written in place,
// which spares copying them. In place only for a state that alone holds its cache arrays.
enum class CacheWrites { replace, inPlace };

// Both steps refuse, before running, a state whose layer count differs from the keys' and a
// state whose layer-0 position has reached the cache's 512 positions.
void runCondStep(const platform::ml::MultiArray& conditioning, KVCacheState& state, const platform::ml::Model& model,
                 const PocketTtsLayerKeys& layerKeys, CacheWrites writes = CacheWrites::replace);
FlowLMStepResult runFlowLMStep(const platform::ml::MultiArray& sequence, const platform::ml::MultiArray& bosEmb, KVCacheState& state,
                               const platform::ml::Model& model, const PocketTtsLayerKeys& layerKeys,
                               CacheWrites writes = CacheWrites::replace);

// A fresh state conditioned on the voice alone, checked as prefillKVCache checks it.
KVCacheState prefillVoiceKVCache(const PocketTtsVoiceData& voiceData, const std::optional<std::vector<float>>& bosBeforeVoice,
                                 const platform::ml::Model& model, const PocketTtsLayerKeys& layerKeys);

// A fresh state conditioned on the voice (its snapshot, else bos_before_voice and each prompt
// frame) and then on each text embedding, one cond_step call each. Every input is checked
// before the first step runs.
KVCacheState prefillKVCache(const PocketTtsVoiceData& voiceData, const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice, const platform::ml::Model& model,
                            const PocketTtsLayerKeys& layerKeys);

}  // namespace korvane::PocketTtsSynthesizer
