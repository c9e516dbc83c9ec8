#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/FeatureProvider.h"
#include "platform/ml/MultiArray.h"

namespace korvane {

// The attention cache of the stateless decoder step between steps: per layer a key and a value
// array [1, maxCacheLength, numHeads, headDim] and a position counter [1], all half precision.
// A step either writes into back buffers that are then swapped in, or returns new arrays that
// are adopted; the batched prefill seeds every layer at once.
class MagpieKvCache {
public:
    // The decoder's output names: the model has names for 12 layers, so no cache has more.
    static constexpr std::size_t maxLayers = 12;
    static const std::array<std::string_view, maxLayers> cacheKOutputKeys;
    static const std::array<std::string_view, maxLayers> cacheVOutputKeys;
    static const std::array<std::string_view, maxLayers> positionOutputKeys;
    static const std::array<std::string_view, maxLayers> prefillCacheOutputKeys;
    static constexpr std::string_view decoderHiddenKey = "input";

    // Zero-filled arrays. Throws MagpieError::invalidConstants for a negative size or more than
    // 12 layers, and the platform's error when an array cannot be allocated.
    MagpieKvCache(std::int64_t numLayers, std::int64_t maxCacheLength, std::int64_t numHeads, std::int64_t headDim);

    // "cache_k"+i, "cache_v"+i and "position"+i for every layer.
    void addInputs(std::map<std::string, platform::ml::MultiArray>& inputs) const;
    // The back buffers under the step's output names.
    void addOutputBackings(std::map<std::string, platform::ml::MultiArray>& backings) const;
    // The back buffers become current and the current arrays the next back buffers.
    void swapBackings();
    // Adopts a step's output arrays (not copies). Throws MagpieError::inferenceFailed at the
    // first missing output; earlier layers have been replaced by then.
    void absorbOutputs(const platform::ml::FeatureProvider& outputs);
    // Copies each layer's stacked key and value output of the batched prefill into the cache
    // (through the output's strides) and sets every position to `prefillLength`. Throws
    // MagpieError::inferenceFailed; earlier layers have been seeded by then.
    void seedFromPrefillOutputs(const platform::ml::FeatureProvider& outputs, std::int64_t prefillLength);

    // Rows in use: element 0 of layer 0's position array (0 without layers).
    std::int64_t position() const;

    const std::vector<platform::ml::MultiArray>& cachesK() const { return cachesK_; }
    const std::vector<platform::ml::MultiArray>& cachesV() const { return cachesV_; }
    const std::vector<platform::ml::MultiArray>& positions() const { return positions_; }
    std::int64_t numLayers() const { return numLayers_; }
    std::int64_t maxCacheLength() const { return maxCacheLength_; }
    std::int64_t numHeads() const { return numHeads_; }
    std::int64_t headDim() const { return headDim_; }
    // Cleared for good once the model rejects output backings.
    bool useOutputBackings() const { return useOutputBackings_; }
    void setUseOutputBackings(bool use) { useOutputBackings_ = use; }

private:
    std::vector<platform::ml::MultiArray> cachesK_;
    std::vector<platform::ml::MultiArray> cachesV_;
    std::vector<platform::ml::MultiArray> positions_;
    bool useOutputBackings_ = true;
    std::vector<platform::ml::MultiArray> cachesKBack_;
    std::vector<platform::ml::MultiArray> cachesVBack_;
    std::vector<platform::ml::MultiArray> positionsBack_;
    std::int64_t numLayers_;
    std::int64_t maxCacheLength_;
    std::int64_t numHeads_;
    std::int64_t headDim_;
};

// Clear a half-precision (float) array's storage in one go; other types element by element.
void zeroFillFloat16(platform::ml::MultiArray& array);
void zeroFillFloat(platform::ml::MultiArray& array);

}  // namespace korvane
