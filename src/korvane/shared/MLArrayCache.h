#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ml/MultiArray.h"

namespace korvane {

// Reuses model input arrays instead of allocating new ones for every chunk. Operations run one
// at a time. Arrays come back zeroed; the budget per shape is 100 divided by the number of
// shapes held when an array is returned.
class MLArrayCache {
public:
    using Shape = platform::ml::MultiArray::Shape;

    struct CacheKey {
        Shape shape;
        platform::ml::MultiArrayDataType dataType;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheKeyHash {
        std::size_t operator()(const CacheKey& key) const;
    };

    explicit MLArrayCache(std::size_t maxCacheSize) : maxCacheSize_(maxCacheSize) {}

    // The last array returned for this shape and type, or a new zeroed aligned array (whose
    // allocation errors pass through).
    platform::ml::MultiArray getArray(const Shape& shape, platform::ml::MultiArrayDataType dataType);
    // Zeroes the array and keeps it while its shape is under budget; otherwise drops it.
    void returnArray(const platform::ml::MultiArray& array);
    // Makes min(5, 100 / entries) zeroed arrays per entry, replacing what each key held.
    void prewarm(const std::vector<std::pair<Shape, platform::ml::MultiArrayDataType>>& shapes);
    // Drops every key and array.
    void clear();

    std::size_t maxCacheSize() const { return maxCacheSize_; }
    std::size_t keyCount() const;
    // Arrays held under a key (0 when the key is absent).
    std::size_t count(const Shape& shape, platform::ml::MultiArrayDataType dataType) const;

private:
    std::size_t maxCacheSize_;
    mutable std::mutex mutex_;
    std::unordered_map<CacheKey, std::vector<platform::ml::MultiArray>, CacheKeyHash> cache_;
};

// The process-wide cache (made on first use with a size of 100).
MLArrayCache& sharedMLArrayCache();

}  // namespace korvane
