#include "korvane/diarizer/lseend/StreamingChunkQueue.h"

#include <algorithm>

namespace korvane {

StreamingChunkQueue::StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength, std::int64_t rightContextLength,
                                         std::int64_t stride)
    : stride_(stride),
      contextFloats_(stride * (leftContextLength + rightContextLength)),
      chunkFloats_(stride * chunkLength),
      paddedChunkFloats_(chunkFloats_ + contextFloats_),
      leftContextFloats_(stride * leftContextLength) {
    buffer_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(2 * paddedChunkFloats_, 0)));
    buffer_.assign(static_cast<std::size_t>(std::max<std::int64_t>(leftContextFloats_, 0)), 0.0f);
}

void StreamingChunkQueue::append(std::span<const float> values) {
    if (buffer_.capacity() < buffer_.size() + values.size() && head_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + head_);
        head_ = 0;
    }
    buffer_.insert(buffer_.end(), values.begin(), values.end());
}

std::int64_t StreamingChunkQueue::readyChunks() const {
    if (chunkFloats_ <= 0) return 0;
    return std::max<std::int64_t>(0, (unreadFloats() - contextFloats_) / chunkFloats_);
}

std::optional<std::span<const float>> StreamingChunkQueue::popNextChunk() {
    if (unreadFloats() < paddedChunkFloats_ || paddedChunkFloats_ <= 0) return std::nullopt;
    std::span<const float> window(buffer_.data() + head_, static_cast<std::size_t>(paddedChunkFloats_));
    head_ += chunkFloats_;
    return window;
}

std::optional<std::span<const float>> StreamingChunkQueue::popAllChunks() {
    if (unreadFloats() < paddedChunkFloats_ || paddedChunkFloats_ <= 0 || chunkFloats_ <= 0) return std::nullopt;
    const std::int64_t n = (unreadFloats() - contextFloats_) / chunkFloats_;
    std::span<const float> windows(buffer_.data() + head_, static_cast<std::size_t>(n * chunkFloats_ + contextFloats_));
    head_ += n * chunkFloats_;
    return windows;
}

void StreamingChunkQueue::reset() {
    head_ = 0;
    buffer_.clear();
    buffer_.assign(static_cast<std::size_t>(std::max<std::int64_t>(leftContextFloats_, 0)), 0.0f);
}

}  // namespace korvane
