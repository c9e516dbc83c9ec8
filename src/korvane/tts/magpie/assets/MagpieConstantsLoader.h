#pragma once

#include <cstdint>
#include <filesystem>

#include "korvane/tts/magpie/assets/MagpieConstantsBundle.h"

// Loads the repository's "constants" folder: the configuration (defaults field by field), the
// text end-of-sequence id and the speaker and audio-codebook embeddings (required).
namespace korvane::MagpieConstantsLoader {

// Limits of a configuration that can run: the cache has output names for 12 layers, the local
// transformer position embeddings for 10 codebooks, and no cache array may exceed 2^26 values.
inline constexpr std::int64_t maxDecoderLayers = 12;
inline constexpr std::int64_t maxCodebooks = 10;
inline constexpr std::int64_t maxCacheElements = std::int64_t{1} << 26;

// Throws MagpieError (the NumPy reader's too); errors of the file system pass through.
MagpieConstantsBundle load(const std::filesystem::path& folder);
// The defaults when "constants.json" is missing; MagpieError::invalidConstants when it is
// unreadable, not a JSON object or asks for a configuration that cannot run safely.
MagpieModelConfig loadConfig(const std::filesystem::path& folder);
// "eos_token_id", else "text_eos_id", else 0; never fails.
std::int32_t loadTextEosId(const std::filesystem::path& folder);

}  // namespace korvane::MagpieConstantsLoader
