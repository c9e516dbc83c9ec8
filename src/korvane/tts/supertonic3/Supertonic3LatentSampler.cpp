#include "korvane/tts/supertonic3/Supertonic3LatentSampler.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>

namespace korvane::Supertonic3LatentSampler {

namespace {

// The float just below 2π, as the models were trained with.
constexpr float twoPi = 6.2831850f;
constexpr float smallestDraw = 1.0e-4f;

std::int64_t latentLength(float duration, std::int64_t sampleRate, std::int64_t chunkSize) {
    const auto wave = static_cast<std::int64_t>(duration * static_cast<float>(sampleRate));
    return wave <= 0 ? 0 : (wave + chunkSize - 1) / chunkSize;
}

}  // namespace

UniformSource systemSource() {
    return [] {
        static std::mutex mutex;
        static std::mt19937_64 generator{std::random_device{}()};
        std::lock_guard lock(mutex);
        // 24 random bits: every float of the grid k / 2^24, 1 excluded.
        return static_cast<float>(generator() >> 40) * 0x1p-24f;
    };
}

Result sampleNoisyLatent(const std::vector<float>& durations, std::int64_t sampleRate, std::int64_t baseChunkSize,
                         std::int64_t chunkCompress, std::int64_t latentDim, const UniformSource& rng) {
    if (sampleRate <= 0 || baseChunkSize <= 0 || chunkCompress <= 0 || latentDim <= 0)
        throw std::invalid_argument("sampleNoisyLatent: sample rate, chunk size, compression and latent size must be positive");
    for (float duration : durations)
        // Past 2^62 samples the conversion to a whole count would be undefined.
        if (!std::isfinite(duration) || duration * static_cast<float>(sampleRate) >= 0x1p62f)
            throw std::invalid_argument("sampleNoisyLatent: duration " + std::to_string(duration) + " is not a finite length of audio");
    std::int64_t chunkSize = 0, channels = 0;
    if (__builtin_mul_overflow(baseChunkSize, chunkCompress, &chunkSize) || __builtin_mul_overflow(latentDim, chunkCompress, &channels))
        throw std::invalid_argument("sampleNoisyLatent: chunk size or channel count out of range");
    const auto bsz = static_cast<std::int64_t>(durations.size());
    const float longest = durations.empty() ? 0.0f : *std::max_element(durations.begin(), durations.end());
    const std::int64_t length = latentLength(longest, sampleRate, chunkSize);
    std::int64_t rows = 0, elements = 0;
    if (__builtin_mul_overflow(bsz, channels, &rows) || __builtin_mul_overflow(rows, length, &elements))
        throw std::invalid_argument("sampleNoisyLatent: latent size out of range");

    Result result;
    result.dims = {bsz, channels, length};
    result.noisyLatent.resize(static_cast<std::size_t>(bsz * channels * length));
    for (float& value : result.noisyLatent) {
        const float u1 = std::max(rng(), smallestDraw);
        const float u2 = rng();
        value = std::sqrt(-2.0f * std::log(u1)) * std::cos(twoPi * u2);
    }

    std::vector<std::int64_t> lengths;
    for (float duration : durations) lengths.push_back(latentLength(duration, sampleRate, chunkSize));
    result.latentMask = mask(lengths, length);
    for (std::int64_t item = 0; item < bsz; ++item) {
        const std::int64_t own = std::min(lengths[static_cast<std::size_t>(item)], length);
        for (std::int64_t channel = 0; channel < channels; ++channel) {
            auto row = result.noisyLatent.begin() + (item * channels + channel) * length;
            std::fill(row + own, row + length, 0.0f);
        }
    }
    return result;
}

std::vector<float> mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen) {
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(maxLen, 0));
    std::vector<float> values(lengths.size() * width, 0.0f);
    for (std::size_t row = 0; row < lengths.size(); ++row) {
        if (lengths[row] < 0) throw std::invalid_argument("mask: negative length " + std::to_string(lengths[row]));
        std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(row * width), std::min(static_cast<std::size_t>(lengths[row]), width),
                    1.0f);
    }
    return values;
}

}  // namespace korvane::Supertonic3LatentSampler
