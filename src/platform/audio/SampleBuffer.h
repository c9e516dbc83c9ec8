#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"

namespace platform::audio {

// How a capture source describes its linear PCM samples.
struct AudioStreamBasicDescription {
    static constexpr std::uint32_t linearPCM = 0x6C70636D;  // 'lpcm'
    static constexpr std::uint32_t flagIsFloat = 1u << 0;
    static constexpr std::uint32_t flagIsBigEndian = 1u << 1;
    static constexpr std::uint32_t flagIsSignedInteger = 1u << 2;
    static constexpr std::uint32_t flagIsPacked = 1u << 3;
    static constexpr std::uint32_t flagIsNonInterleaved = 1u << 5;

    double sampleRate = 0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t bytesPerFrame = 0;  // of one buffer: all channels when interleaved, one otherwise
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;

    static AudioStreamBasicDescription of(const AudioFormat& format);
    // The PCM format described: native-endian packed float (32, 64 bits) or
    // signed integer (16, 32 bits); anything else gives nothing.
    std::optional<AudioFormat> audioFormat() const;

    friend bool operator==(const AudioStreamBasicDescription&, const AudioStreamBasicDescription&) = default;
};

// A block of captured audio as a capture source hands it over: an optional
// format description, a sample (frame) count and the raw sample bytes, one
// buffer per channel when non-interleaved, else one.
struct SampleBuffer {
    // Status values of copyPCMData.
    static constexpr std::int32_t statusOK = 0;
    static constexpr std::int32_t statusRequiredParameterMissing = -12731;
    static constexpr std::int32_t statusArrayTooSmall = -12737;
    static constexpr std::int32_t statusInvalidMediaFormat = -12743;

    std::optional<AudioStreamBasicDescription> formatDescription;
    std::int64_t numSamples = 0;
    std::vector<std::vector<std::byte>> buffers;

    // The valid frames of a PCM buffer, described and copied.
    static SampleBuffer of(const PcmBuffer& buffer);

    // Copies frames [offset, offset + count) into the destination's planes,
    // which must have the described layout and room for count frames. Returns
    // statusOK or one of the error statuses.
    std::int32_t copyPCMData(std::int64_t offset, std::int64_t count, PcmBuffer& destination) const;
};

}  // namespace platform::audio
