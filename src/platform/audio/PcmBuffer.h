#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio/AudioFormat.h"

namespace platform::audio {

// A block of PCM audio in one format: room for frameCapacity() frames, of which
// the first frameLength() are valid. A value: copies own their samples.
class PcmBuffer {
public:
    // Silence with frame length 0. Throws std::invalid_argument for an unusable
    // format and std::bad_alloc when the storage cannot be had.
    PcmBuffer(const AudioFormat& format, std::uint32_t frameCapacity);
    // The same, or nothing instead of throwing.
    static std::optional<PcmBuffer> make(const AudioFormat& format, std::uint32_t frameCapacity);

    PcmBuffer(const PcmBuffer& other);
    PcmBuffer& operator=(const PcmBuffer& other);
    PcmBuffer(PcmBuffer&&) noexcept = default;
    PcmBuffer& operator=(PcmBuffer&&) noexcept = default;

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Throws std::out_of_range beyond the capacity.
    void setFrameLength(std::uint32_t frames);

    // Plane p's storage: frameCapacity() × format().stride() samples.
    std::byte* planeData(std::uint32_t plane);
    const std::byte* planeData(std::uint32_t plane) const;
    std::size_t planeByteCount() const { return planeBytes_; }

    // Typed planes; nullptr when the buffer holds another sample type.
    float* floatChannelData(std::uint32_t plane);
    const float* floatChannelData(std::uint32_t plane) const;
    double* float64ChannelData(std::uint32_t plane);
    const double* float64ChannelData(std::uint32_t plane) const;
    std::int16_t* int16ChannelData(std::uint32_t plane);
    const std::int16_t* int16ChannelData(std::uint32_t plane) const;
    std::int32_t* int32ChannelData(std::uint32_t plane);
    const std::int32_t* int32ChannelData(std::uint32_t plane) const;

    // Frames [firstFrame, firstFrame + frames) of one channel as floats, whatever
    // the layout; integers are scaled by 1/32768 or 1/2^31.
    void copyChannel(std::uint32_t channel, float* destination, std::uint32_t frames,
                     std::uint32_t firstFrame = 0) const;
    // Stores floats into one channel; integers get x·32768 or x·2^31 rounded to
    // nearest and saturated. The frame length is left alone.
    void assignChannel(std::uint32_t channel, const float* source, std::uint32_t frames, std::uint32_t firstFrame = 0);
    // The mean of all channels as floats: summed in channel order, then scaled
    // by 1/channelCount.
    void mixToMono(float* destination, std::uint32_t frames, std::uint32_t firstFrame = 0) const;

private:
    template <class T>
    T* typedPlane(CommonFormat expected, std::uint32_t plane) const;
    struct ChannelPosition {
        std::uint32_t plane;
        std::size_t start;   // first sample in the plane
        std::size_t stride;  // samples from frame to frame
    };
    // Throws std::out_of_range for a channel or frames outside the buffer.
    ChannelPosition locate(std::uint32_t channel, std::uint32_t frames, std::uint32_t firstFrame) const;

    AudioFormat format_;
    std::uint32_t frameCapacity_ = 0;
    std::uint32_t frameLength_ = 0;
    std::size_t planeBytes_ = 0;
    struct Free {
        void operator()(std::byte* p) const;
    };
    // calloc: large fresh buffers come zeroed from the system without a pass.
    std::unique_ptr<std::byte, Free> storage_;
};

}  // namespace platform::audio
