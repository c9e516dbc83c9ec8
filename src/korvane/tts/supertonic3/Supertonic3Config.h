#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvane/tts/supertonic3/Supertonic3Constants.h"

namespace korvane {

// The model configuration of the repository's tts.json. Only the four numbers synthesis uses
// are read; every other key is ignored.
struct Supertonic3Config {
    struct AEConfig {
        std::int64_t sampleRate = Supertonic3Constants::sampleRate;
        std::int64_t baseChunkSize = Supertonic3Constants::baseChunkSize;
        bool operator==(const AEConfig&) const = default;
    };
    struct TTLConfig {
        std::int64_t chunkCompressFactor = Supertonic3Constants::chunkCompressFactor;
        std::int64_t latentDim = Supertonic3Constants::latentDim;
        bool operator==(const TTLConfig&) const = default;
    };

    AEConfig ae;
    TTLConfig ttl;

    static Supertonic3Config defaults() { return {}; }

    // Every key is required and typed; values must be positive, the sample rate at most 384000,
    // the latent frame's samples (base_chunk_size × chunk_compress_factor) and channels
    // (latent_dim × chunk_compress_factor) at most 2^20 and the latent's values per second of
    // speech (channels × frames per second) at most 2^15, since synthesis divides by and allocates
    // from them. Throws DecodingError, or Supertonic3Error::configLoadFailed for a value out of
    // range, naming it and the limit.
    static Supertonic3Config decode(std::string_view json);
    // {"ae":{"sample_rate":…,"base_chunk_size":…},"ttl":{"chunk_compress_factor":…,"latent_dim":…}}
    std::string encode() const;

    bool operator==(const Supertonic3Config&) const = default;
};

}  // namespace korvane
