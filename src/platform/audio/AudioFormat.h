#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::audio {

// How one sample is stored.
enum class CommonFormat { float32, float64, int16, int32 };

std::size_t bytesPerSample(CommonFormat format);

// A linear PCM format: sample type, rate, channels and layout. Interleaved
// audio keeps all channels in one plane, frame after frame; otherwise each
// channel has its own plane.
struct AudioFormat {
    CommonFormat commonFormat = CommonFormat::float32;
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    bool interleaved = false;

    static constexpr std::uint32_t maximumChannelCount = 1024;

    // The format, or nothing when the rate is not positive and finite or the
    // channel count is outside 1 ... maximumChannelCount.
    static std::optional<AudioFormat> make(CommonFormat commonFormat, double sampleRate, std::uint32_t channelCount,
                                           bool interleaved);
    // 32-bit float, one plane per channel: what files are read in and what
    // the package computes with.
    static std::optional<AudioFormat> standard(double sampleRate, std::uint32_t channelCount);

    bool isValid() const;
    std::uint32_t planeCount() const { return interleaved ? 1 : channelCount; }
    // Samples from one frame to the next within a plane.
    std::uint32_t stride() const { return interleaved ? channelCount : 1; }

    // For messages, e.g. "2 ch, 44100 Hz, float32, non-interleaved".
    std::string description() const;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

}  // namespace platform::audio
