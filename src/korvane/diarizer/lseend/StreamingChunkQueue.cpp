#include "korvane/diarizer/lseend/StreamingChunkQueue.h"

#include <algorithm>
#include <string>

#include "korvane/diarizer/lseend/LSEENDError.h"

namespace korvane {

namespace {

// The stride, once the lengths make windows that advance and never pass the floats received.
std::int64_t checkedStride(std::int64_t chunkLength, std::int64_t leftContextLength, std::int64_t rightContextLength, std::int64_t stride) {
    const auto refuse = [&](const std::string& why) {
        throw LSEENDError::initializationFailed("Invalid stream window (chunk " + std::to_string(chunkLength) + ", left context " +
                                                std::to_string(leftContextLength) + ", right context " +
                                                std::to_string(rightContextLength) + ", stride " + std::to_string(stride) + "): " + why);
    };
    if (chunkLength < 1 || stride < 1) refuse("the chunk and the stride must be positive");
    if (leftContextLength < 0) refuse("the left context must not be negative");
    std::int64_t context = 0, floats = 0;
    if (__builtin_add_overflow(leftContextLength, rightContextLength, &context) || context < 0)
        refuse("the window must not be shorter than the chunk it advances over");
    if (__builtin_add_overflow(chunkLength, context, &floats) || __builtin_mul_overflow(floats, stride, &floats) ||
        __builtin_mul_overflow(floats, std::int64_t{2}, &floats))
        refuse("the window does not fit 64 bits");
    return stride;
}

}  // namespace

StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength, std::int64_t rightContextLength,
                                         std::int64_t stride)
    : stride_(checkedStride(chunkLength, leftContextLength, rightContextLength, stride)),
      contextFloats_(stride * (leftContextLength + rightContextLength)),
      chunkFloats_(stride * chunkLength),
      paddedChunkFloats_(chunkFloats_ + contextFloats_),
      leftContextFloats_(stride * leftContextLength) {
    buffer_.reserve(static_cast<std::size_t>(2 * paddedChunkFloats_));
    buffer_.assign(static_cast<std::size_t>(leftContextFloats_), 0.0f);
}

void StreamingChunkQueue::append(std::span<const float> values) {
    if (buffer_.capacity() < buffer_.size() + values.size() && head_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + head_);
        head_ = 0;
    }
    buffer_.insert(buffer_.end(), values.begin(), values.end());
}

std::int64_t StreamingChunkQueue::readyChunks() const {
    return std::max<std::int64_t>(0, (unreadFloats() - contextFloats_) / chunkFloats_);
}

std::optional<std::span<const float>> StreamingChunkQueue::popNextChunk() {
    if (unreadFloats() < paddedChunkFloats_) return std::nullopt;
    std::span<const float> window(buffer_.data() + head_, static_cast<std::size_t>(paddedChunkFloats_));
    head_ += chunkFloats_;
    return window;
}

std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
    if (unreadFloats() < paddedChunkFloats_) return std::nullopt;
    const std::int64_t n = (unreadFloats() - contextFloats_) / chunkFloats_;
    std::span<const float> windows(buffer_.data() + head_, static_cast<std::size_t>(n * chunkFloats_ + contextFloats_));
    head_ += n * chunkFloats_;
    return windows;
}

void StreamingChunkQueue::reset() {
    head_ = 0;
    buffer_.clear();
    buffer_.assign(static_cast<std::size_t>(leftContextFloats_), 0.0f);
}

}  // namespace korvane
