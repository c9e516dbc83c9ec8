#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ml/MultiArray.h"

namespace platform::ml {
class Model;
}

namespace korvane {

struct NemotronStreamingConfig;

// The steps of one Nemotron chunk that do not touch the manager: the mel context carried between
// chunks, the views the prediction and joint networks take, and the greedy transducer loop.
// Arrays are read through their own strides at batch index 0 and must hold 32-bit floats.
namespace NemotronChunkPipeline {

// The encoder's "mel" input, [1, melFeatures, totalMelFrames]: the previous chunk's last frames
// from time 0, the chunk's own frames from time preEncodeCache (as many as fit), zeros elsewhere.
platform::ml::MultiArray prependMelCache(const platform::ml::MultiArray& mel, const std::optional<platform::ml::MultiArray>& melCache,
                                         const NemotronStreamingConfig& config);
// The last min(frames, preEncodeCache) frames of a chunk's mel, [1, melFeatures, k].
platform::ml::MultiArray extractMelCache(const platform::ml::MultiArray& mel, const NemotronStreamingConfig& config);
// Frame t of the encoder output [1, D, T] as [1, D, 1].
platform::ml::MultiArray extractEncoderStep(const platform::ml::MultiArray& encoded, std::size_t timeIndex);
// Time 0 of the prediction output [1, H, U] as [1, H, 1].
platform::ml::MultiArray sliceDecoderOutput(const platform::ml::MultiArray& decoderOutput);
// The index of the largest element in logical order; the first of equal maxima wins.
std::size_t argmax(const platform::ml::MultiArray& logits);

// What the prediction network continues from.
struct DecoderState {
    std::int32_t token;
    platform::ml::MultiArray h;
    platform::ml::MultiArray c;
};

// The most symbols one encoder frame may emit.
inline constexpr int maxSymbolsPerFrame = 10;

// Greedy RNN-T decoding of every frame of `encoded` [1, D, T] from `start`: each emitted token is
// appended to `tokens` at once, so a failure keeps those already found; the returned state is
// the one to continue from. Throws ASRError.processingFailed for a missing or malformed output.
DecoderState decodeFrames(const platform::ml::Model& decoder, const platform::ml::Model& joint, const platform::ml::MultiArray& encoded,
                          std::int64_t blankIdx, const DecoderState& start, std::vector<int>& tokens);

// ASRError.processingFailed unless `array` is a float32 array of rank 3 with at least
// `minimumChannels` in dimension 1; `what` names it in the message.
void requireFrames(const platform::ml::MultiArray& array, std::size_t minimumChannels, const char* what);

}  // namespace NemotronChunkPipeline
}  // namespace korvane
