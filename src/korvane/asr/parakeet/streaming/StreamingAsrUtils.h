#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {
class PcmBuffer;
}

namespace korvane {

class AudioConverter;
class Tokenizer;

// The buffer steps the cache-aware streaming managers share. Chunk handlers receive a copy of
// the chunk's samples.
class StreamingAsrUtils {
public:
    StreamingAsrUtils() = delete;

    using ChunkHandler = std::function<void(std::span<const float> chunk)>;

    // Converts the buffer to the converter's format and appends the samples; on a conversion
    // error, or a NaN, infinite or far too large sample (NonFiniteAudioError, its index in the
    // converted samples), `audioBuffer` is untouched.
    static void appendAudio(const platform::audio::PcmBuffer& buffer, const AudioConverter& converter, std::vector<float>& audioBuffer);
    static void resetSharedState(std::vector<float>& audioBuffer, std::vector<int>& accumulatedTokenIds, int& processedChunks);
    // While `audioBuffer` holds a whole chunk: hands its first `chunkSamples` samples to the
    // handler, then drops the first min(size, shiftSamples). A handler's error leaves its chunk
    // in the buffer. Returns the number of chunks handled.
    static std::size_t processWholeChunks(std::vector<float>& audioBuffer, std::size_t chunkSamples, std::size_t shiftSamples,
                                          const ChunkHandler& processChunk);
    // Hands the handler everything left, chunk by chunk, the last one padded with zeros to the
    // chunk length, and leaves the buffer empty; nothing is dropped undecoded. False (and no
    // call) for an empty buffer. A handler's error leaves its chunk, padded when it was the
    // last, and what follows it in the buffer.
    static bool processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples, const ChunkHandler& processChunk);
    // The same for overlapping chunks: whole chunks step by `shiftSamples`, then the remainder.
    static bool processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples, std::size_t shiftSamples,
                                      const ChunkHandler& processChunk);
    static std::string decodeTokens(std::span<const int> ids, const Tokenizer& tokenizer);
};

}  // namespace korvane
