#pragma once

#include <filesystem>
#include <memory>

#include "platform/ml/Model.h"

// Tiny Magpie programs in a tiny configuration: width 8 as 2 heads of 4, a cache of 16 rows,
// two decoder layers.
namespace magpietests {

inline constexpr int tinyWidth = 8;
inline constexpr int tinyHeads = 2;
inline constexpr int tinyHeadDim = 4;
inline constexpr int tinyCacheLength = 16;
inline constexpr int tinyLayers = 2;
inline constexpr int tinyTextLength = 4;

// A decoder step with the real feature names. Inputs: "audio_embed" [1, 1, 8], "encoder_output"
// [1, 4, 8], "encoder_mask" [1, 4] (fp32) and per layer l "cache_k"l, "cache_v"l [1, 16, 2, 4] and
// "position"l [1] (fp16). Layer l writes audio_embed + l as its key row and -(audio_embed + l) as
// its value row at the position it is fed, and returns the position + 1; "input" is
// 2 × audio_embed.
std::shared_ptr<platform::ml::Model> decoderStep(const std::filesystem::path& folder);

// The batched prefill over `rows` rows of "audio_embed" [1, rows, 8] (with the same encoder
// inputs): per layer the stacked key and value caches [2, 1, 16, 2, 4] fp16 that the decoder step
// would have built row by row.
std::shared_ptr<platform::ml::Model> decoderPrefill(const std::filesystem::path& folder, int rows);

// A codec declaring "tokens" int32 [1, codebooks, 64]; its "audio" [1, 64 × samplesPerFrame]
// repeats each frame's code of codebook 0 samplesPerFrame times.
std::shared_ptr<platform::ml::Model> codec(const std::filesystem::path& folder, int codebooks, int samplesPerFrame);

}  // namespace magpietests
