#include "korvane/asr/parakeet/streaming/StreamingAsrUtils.h"

#include <algorithm>
#include <stdexcept>

#include "korvane/asr/parakeet/streaming/Tokenizer.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/FiniteAudio.h"

namespace korvane {

void StreamingAsrUtils::appendAudio(const platform::audio::PcmBuffer& buffer, const AudioConverter& converter,
                                    std::vector<float>& audioBuffer) {
    std::vector<float> samples = converter.resampleBuffer(buffer);
    requireFiniteAudio(samples);
    audioBuffer.insert(audioBuffer.end(), samples.begin(), samples.end());
}

void StreamingAsrUtils::resetSharedState(std::vector<float>& audioBuffer, std::vector<int>& accumulatedTokenIds, int& processedChunks) {
    audioBuffer.clear();
    accumulatedTokenIds.clear();
    processedChunks = 0;
}

std::size_t StreamingAsrUtils::processWholeChunks(std::vector<float>& audioBuffer, std::size_t chunkSamples, std::size_t shiftSamples,
                                                  const ChunkHandler& processChunk) {
    // An empty chunk or shift would never shrink the buffer.
    if (chunkSamples == 0 || shiftSamples == 0) throw std::invalid_argument("chunk and shift must hold samples");
    std::size_t handled = 0;
    while (audioBuffer.size() >= chunkSamples) {
        const std::vector<float> chunk(audioBuffer.begin(), audioBuffer.begin() + static_cast<std::ptrdiff_t>(chunkSamples));
        processChunk(chunk);
        audioBuffer.erase(audioBuffer.begin(),
                          audioBuffer.begin() + static_cast<std::ptrdiff_t>(std::min(audioBuffer.size(), shiftSamples)));
        ++handled;
    }
    return handled;
}

bool StreamingAsrUtils::processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples, const ChunkHandler& processChunk) {
    return processRemainingAudio(audioBuffer, chunkSamples, chunkSamples, processChunk);
}

bool StreamingAsrUtils::processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples, std::size_t shiftSamples,
                                              const ChunkHandler& processChunk) {
    if (audioBuffer.empty()) return false;
    processWholeChunks(audioBuffer, chunkSamples, shiftSamples, processChunk);
    if (!audioBuffer.empty()) {
        audioBuffer.resize(chunkSamples, 0.0f);
        const std::vector<float> chunk(audioBuffer);
        processChunk(chunk);
        audioBuffer.clear();
    }
    return true;
}

std::string StreamingAsrUtils::decodeTokens(std::span<const int> ids, const Tokenizer& tokenizer) {
    return tokenizer.decode(ids);
}

}  // namespace korvane
