#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

struct SortformerConfig;

// The memories carried from chunk to chunk: the speaker cache (representative frames of the whole
// past), the FIFO (the most recent frames, oldest first) and the silence profile. Embeddings hold
// preEncoderDims values per frame, probabilities numSpeakers per frame, both frame-major.
struct SortformerStreamingState {
    std::vector<float> spkcache;
    std::int64_t spkcacheLength = 0;
    // Known from the first time the cache overflows.
    std::optional<std::vector<float>> spkcachePreds;
    std::vector<float> fifo;
    std::int64_t fifoLength = 0;
    std::optional<std::vector<float>> fifoPreds;
    // Running mean of the embeddings of silent frames.
    std::vector<float> meanSilenceEmbedding;
    std::int64_t silenceFrameCount = 0;

    SortformerStreamingState() = default;
    // Empty memories with room for their largest size, and a zero silence embedding.
    explicit SortformerStreamingState(const SortformerConfig& config);

    // Releases the memories, the silence embedding included; a cleaned-up state is replaced by a
    // fresh one before it is updated again.
    void cleanup();

    bool operator==(const SortformerStreamingState&) const = default;
};

}  // namespace korvane
