#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "platform/ml/MultiArray.h"

namespace korvane {

// Aligned arrays for the diarization models: a lock-guarded pool of named buffers, sample
// copies into model inputs and views into existing arrays. One pooled buffer serves one
// caller at a time.
class ANEMemoryOptimizer {
public:
    static constexpr std::size_t aneAlignment = 64;
    static constexpr std::size_t aneTileSize = 16;
    using Shape = platform::ml::MultiArray::Shape;

    ANEMemoryOptimizer() = default;

    // A zeroed aligned array; any failure is DiarizerError::memoryAllocationFailed.
    platform::ml::MultiArray createAlignedArray(const Shape& shape, platform::ml::MultiArrayDataType dataType) const;
    // The pooled array under `key` when its shape and type match, else a new zeroed one that
    // replaces it. A failure leaves the pool unchanged.
    platform::ml::MultiArray getPooledBuffer(const std::string& key, const Shape& shape, platform::ml::MultiArrayDataType dataType);
    void initializePooledBuffer(const std::string& key, const Shape& shape, platform::ml::MultiArrayDataType dataType);
    void clearBufferPool();

    // Writes as many samples as fit into a float32 destination from element `offset` of its
    // buffer, and with `pad` zeroes the elements after them. Other types, or an offset past the
    // end, write nothing.
    void optimizedCopy(std::span<const float> samples, const platform::ml::MultiArray& destination, std::size_t offset, bool pad) const;
    template <typename Samples>
    void optimizedCopy(const Samples& samples, const platform::ml::MultiArray& destination, std::size_t offset, bool pad) const
        requires(!std::is_convertible_v<const Samples&, std::span<const float>>)
    {
        std::size_t n = 0;
        float* out = copyTarget(destination, offset, static_cast<std::size_t>(std::size(samples)), n);
        if (!out) return;
        std::size_t i = 0;
        for (auto it = std::begin(samples); i < n; ++it, ++i) out[i] = static_cast<float>(*it);
        finishCopy(destination, offset, n, pad);
    }

    // A view of `shape` from element `offset` of the source; offset plus the view's element
    // count must not exceed the source's, and the view's padded strides must stay inside its
    // storage, else DiarizerError::invalidArrayBounds.
    platform::ml::MultiArray createZeroCopyView(const platform::ml::MultiArray& source, const Shape& shape, std::size_t offset) const;

    std::size_t pooledBufferCount() const;

private:
    float* copyTarget(const platform::ml::MultiArray& destination, std::size_t offset, std::size_t available, std::size_t& n) const;
    void finishCopy(const platform::ml::MultiArray& destination, std::size_t offset, std::size_t n, bool pad) const;

    std::map<std::string, platform::ml::MultiArray> bufferPool_;
    mutable std::mutex bufferLock_;
};

}  // namespace korvane
