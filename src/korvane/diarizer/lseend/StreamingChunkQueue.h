#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane {

// Cuts a stream of fixed-size records (samples, or mel frames of nMels values) into windows that
// advance by a fixed number of records and overlap by a fixed context. The buffer starts with the
// left context as zeros. Consumed floats stay in front until an append would outgrow the reserved
// room, then the unread ones move to the front.
class StreamingChunkQueue {
public:
    // Lengths in records. The right context may be negative as long as the left one makes up for
    // it: a window is never shorter than the chunk it advances over. Throws
    // LSEENDError::initializationFailed naming the lengths for a chunk or stride below 1, a
    // negative left context, left + right context below 0, or a window beyond 64 bits.
    StreamingChunkQueue(std::int64_t chunkLength, std::int64_t leftContextLength, std::int64_t rightContextLength, std::int64_t stride);

    void append(std::span<const float> values);

    std::int64_t stride() const { return stride_; }
    std::int64_t contextFloats() const { return contextFloats_; }
    std::int64_t chunkFloats() const { return chunkFloats_; }
    std::int64_t paddedChunkFloats() const { return paddedChunkFloats_; }
    std::int64_t head() const { return head_; }
    const std::vector<float>& buffer() const { return buffer_; }

    std::int64_t unreadFloats() const { return static_cast<std::int64_t>(buffer_.size()) - head_; }
    // Whole windows the unread floats hold.
    std::int64_t readyChunks() const;
    bool hasChunk() const { return unreadFloats() >= paddedChunkFloats_; }
    // No floats at all, consumed ones included.
    bool isEmpty() const { return buffer_.empty(); }

    // The next window; the queue advances by one chunk. The view is valid until the next change.
    std::optional<std::span<const float>> popNextChunk();
    // Every whole window at once, their overlapping context included once; the queue advances by
    // that many chunks.
    std::optional<std::span<const float>> popAllChunks();
    // Back to the left-context zeros, keeping the reserved room.
    void reset();

private:
    std::int64_t stride_;
    std::int64_t contextFloats_;
    std::int64_t chunkFloats_;
    std::int64_t paddedChunkFloats_;
    std::int64_t leftContextFloats_;
    std::int64_t head_ = 0;
    std::vector<float> buffer_;
};

}  // namespace korvane
