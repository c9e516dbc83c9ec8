#include "korvane/shared/MLArrayCache.h"

#include <algorithm>
#include <functional>

#include "korvane/shared/ANEMemoryUtils.h"
#include "korvane/shared/AppLogger.h"
#include "korvane/shared/MultiArray+Helpers.h"
#include "platform/sys/Error.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

namespace {
// The budget rules count with this constant, whatever size the cache was made with.
constexpr std::size_t budget = 100;

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2); }
}  // namespace

std::size_t MLArrayCache::CacheKeyHash::operator()(const CacheKey& key) const {
    std::size_t seed = 0;
    combine(seed, key.shape.size());
    for (std::size_t d : key.shape) combine(seed, d);
    combine(seed, static_cast<std::size_t>(key.dataType));
    return seed;
}

MultiArray MLArrayCache::getArray(const Shape& shape, MultiArrayDataType dataType) {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(CacheKey{shape, dataType}); it != cache_.end() && !it->second.empty()) {
        MultiArray array = it->second.back();
        it->second.pop_back();
        return array;
    }
    return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
}

void MLArrayCache::returnArray(const MultiArray& array) {
    std::lock_guard lock(mutex_);
    CacheKey key{array.shape(), array.dataType()};
    auto it = cache_.find(key);
    const std::size_t held = it == cache_.end() ? 0 : it->second.size();
    const std::size_t keys = cache_.size();
    if (held >= budget / std::max<std::size_t>(1, keys)) return;
    zeroElements(array);
    cache_[std::move(key)].push_back(array);
}

void MLArrayCache::prewarm(const std::vector<std::pair<Shape, MultiArrayDataType>>& shapes) {
    if (shapes.empty()) return;
    const std::size_t perEntry = std::min<std::size_t>(5, budget / shapes.size());
    std::lock_guard lock(mutex_);
    for (const auto& [shape, dataType] : shapes) {
        std::vector<MultiArray> arrays;
        try {
            for (std::size_t i = 0; i < perEntry; ++i) arrays.push_back(ANEMemoryUtils::createAlignedArray(shape, dataType, true));
        } catch (const std::exception& e) {
            AppLogger("MLArrayCache").debug("prewarm skipped a shape: " + platform::describe(e));
            continue;
        }
        cache_[CacheKey{shape, dataType}] = std::move(arrays);
    }
}

void MLArrayCache::clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

std::size_t MLArrayCache::keyCount() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

std::size_t MLArrayCache::count(const Shape& shape, MultiArrayDataType dataType) const {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(CacheKey{shape, dataType});
    return it == cache_.end() ? 0 : it->second.size();
}

MLArrayCache& sharedMLArrayCache() {
    static MLArrayCache cache(100);
    return cache;
}

}  // namespace korvane
