#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmBuffer.h"

// Test audio made in code: tones, seeded noise, buffers and small files.
namespace audiofixtures {

inline std::vector<float> sine(double frequency, double rate, std::size_t count, double amplitude = 0.5) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return v;
}

inline std::vector<float> noise(std::size_t count, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    std::vector<float> v(count);
    for (auto& x : v) x = d(rng);
    return v;
}

// A float buffer with one plane per channel holding the given channels.
inline platform::audio::PcmBuffer buffer(const std::vector<std::vector<float>>& channels, double rate,
                                         platform::audio::CommonFormat type = platform::audio::CommonFormat::float32,
                                         bool interleaved = false) {
    const auto frames = static_cast<std::uint32_t>(channels.at(0).size());
    platform::audio::PcmBuffer b(
        *platform::audio::AudioFormat::make(type, rate, static_cast<std::uint32_t>(channels.size()), interleaved), frames);
    for (std::uint32_t c = 0; c < channels.size(); ++c) b.assignChannel(c, channels[c].data(), frames);
    b.setFrameLength(frames);
    return b;
}

// A file (container from the extension, 16-bit samples unless `type` says otherwise) holding the channels.
inline void writeFile(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, double rate,
                      platform::audio::CommonFormat type = platform::audio::CommonFormat::int16) {
    auto file = platform::audio::AudioFile::createForWriting(
        path, *platform::audio::AudioFormat::make(type, rate, static_cast<std::uint32_t>(channels.size()), false));
    if (!channels.at(0).empty()) file.write(buffer(channels, rate));
    file.close();
}

// Values that 16 bits hold exactly: multiples of 1/32768.
inline std::vector<float> exactRamp(std::size_t count, int step, int offset = 0) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<float>((static_cast<int>(i) * step + offset) % 20000 - 10000) / 32768.0f;
    return v;
}

}  // namespace audiofixtures
