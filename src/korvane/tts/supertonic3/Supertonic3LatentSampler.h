#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The random latent a synthesis starts from, and the masks of latent frames.
namespace korvane::Supertonic3LatentSampler {

// Uniform draws in [0, 1).
using UniformSource = std::function<float()>;

struct Dims {
    std::int64_t bsz = 0;
    std::int64_t channels = 0;
    std::int64_t length = 0;
    bool operator==(const Dims&) const = default;
};

struct Result {
    std::vector<float> noisyLatent;  // [bsz][channels][length]
    std::vector<float> latentMask;   // [bsz][length]
    Dims dims;
};

// The process-wide source: one generator seeded from std::random_device, behind a mutex.
UniformSource systemSource();

// Standard normal noise (the cosine branch of Box–Muller, two fresh draws per element) over
// ⌈max(duration) × sampleRate / (baseChunkSize × chunkCompress)⌉ frames of latentDim ×
// chunkCompress channels; each item's frames past its own length are zero. Throws
// std::invalid_argument unless the four integers are positive and every duration is finite
// (a duration not above 0 gives no frames).
Result sampleNoisyLatent(const std::vector<float>& durations, std::int64_t sampleRate, std::int64_t baseChunkSize,
                         std::int64_t chunkCompress, std::int64_t latentDim, const UniformSource& rng = systemSource());

// Per length a row of maxLen: 1 below min(length, maxLen), then 0, all rows in one list. Throws
// std::invalid_argument for a negative length.
std::vector<float> mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen);

}  // namespace korvane::Supertonic3LatentSampler
