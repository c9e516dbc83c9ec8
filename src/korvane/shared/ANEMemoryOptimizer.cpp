#include "korvane/shared/ANEMemoryOptimizer.h"

#include <algorithm>
#include <cstring>

#include "korvane/diarizer/core/DiarizerError.h"
#include "korvane/shared/ANEMemoryUtils.h"
#include "platform/ml/ModelError.h"

namespace korvane {

using platform::ml::MultiArray;
using platform::ml::MultiArrayDataType;

MultiArray ANEMemoryOptimizer::createAlignedArray(const Shape& shape, MultiArrayDataType dataType) const {
    try {
        return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
    } catch (const ANEMemoryUtils::ANEMemoryError&) {
        throw DiarizerError::memoryAllocationFailed();
    } catch (const platform::ml::ModelError&) {
        throw DiarizerError::memoryAllocationFailed();
    }
}

MultiArray ANEMemoryOptimizer::getPooledBuffer(const std::string& key, const Shape& shape, MultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock_);
    if (auto it = bufferPool_.find(key); it != bufferPool_.end() && it->second.shape() == shape && it->second.dataType() == dataType) {
        return it->second;
    }
    MultiArray array = createAlignedArray(shape, dataType);
    bufferPool_.insert_or_assign(key, array);
    return array;
}

void ANEMemoryOptimizer::initializePooledBuffer(const std::string& key, const Shape& shape, MultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock_);
    bufferPool_.insert_or_assign(key, createAlignedArray(shape, dataType));
}

void ANEMemoryOptimizer::clearBufferPool() {
    std::lock_guard lock(bufferLock_);
    bufferPool_.clear();
}

std::size_t ANEMemoryOptimizer::pooledBufferCount() const {
    std::lock_guard lock(bufferLock_);
    return bufferPool_.size();
}

float* ANEMemoryOptimizer::copyTarget(const MultiArray& destination, std::size_t offset, std::size_t available, std::size_t& n) const {
    if (destination.dataType() != MultiArrayDataType::float32 || offset > destination.count()) return nullptr;
    n = std::min(destination.count() - offset, available);
    return destination.data<float>() + offset;
}

void ANEMemoryOptimizer::finishCopy(const MultiArray& destination, std::size_t offset, std::size_t n, bool pad) const {
    const std::size_t end = offset + n;
    if (pad && end < destination.count()) std::memset(destination.data<float>() + end, 0, (destination.count() - end) * sizeof(float));
}

void ANEMemoryOptimizer::optimizedCopy(std::span<const float> samples, const MultiArray& destination, std::size_t offset, bool pad) const {
    std::size_t n = 0;
    float* out = copyTarget(destination, offset, samples.size(), n);
    if (!out) return;
    std::memcpy(out, samples.data(), n * sizeof(float));
    finishCopy(destination, offset, n, pad);
}

MultiArray ANEMemoryOptimizer::createZeroCopyView(const MultiArray& source, const Shape& shape, std::size_t offset) const {
    std::size_t viewCount = 0, end = 0;
    try {
        viewCount = MultiArray::elementCount(shape);
    } catch (const platform::ml::ModelError&) {
        throw DiarizerError::invalidArrayBounds();
    }
    if (__builtin_add_overflow(offset, viewCount, &end) || end > source.count()) throw DiarizerError::invalidArrayBounds();
    try {
        return source.view(offset, shape, ANEMemoryUtils::calculateOptimalStrides(shape));
    } catch (const std::exception&) {
        throw DiarizerError::invalidArrayBounds();
    }
}

}  // namespace korvane
