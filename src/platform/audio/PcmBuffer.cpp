#include "platform/audio/PcmBuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/dsp/Vector.h"

namespace platform::audio {

namespace {

template <class Int>
Int saturatedScale(float value, double scale) {
    // Double keeps x·2^31 exact before rounding; NaN becomes 0.
    const double scaled = std::nearbyint(static_cast<double>(value) * scale);
    if (!(scaled == scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(scaled);
}

}  // namespace

PcmBuffer::PcmBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
    if (!format.isValid()) throw std::invalid_argument("unusable PCM format: " + format.description());
    planeBytes_ = static_cast<std::size_t>(frameCapacity) * format.stride() * bytesPerSample(format.commonFormat);
    const std::size_t total = planeBytes_ * format.planeCount();
    if (total / format.planeCount() != planeBytes_) throw std::bad_alloc();
    storage_.reset(static_cast<std::byte*>(std::calloc(total == 0 ? 1 : total, 1)));
    if (!storage_) throw std::bad_alloc();
}

void PcmBuffer::Free::operator()(std::byte* p) const { std::free(p); }

std::optional<PcmBuffer> PcmBuffer::make(const AudioFormat& format, std::uint32_t frameCapacity) {
    if (!format.isValid()) return std::nullopt;
    try {
        return PcmBuffer(format, frameCapacity);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

PcmBuffer::PcmBuffer(const PcmBuffer& other)
    : format_(other.format_),
      frameCapacity_(other.frameCapacity_),
      frameLength_(other.frameLength_),
      planeBytes_(other.planeBytes_) {
    const std::size_t total = planeBytes_ * format_.planeCount();
    storage_.reset(static_cast<std::byte*>(std::malloc(total == 0 ? 1 : total)));
    if (!storage_) throw std::bad_alloc();
    std::memcpy(storage_.get(), other.storage_.get(), total);
}

PcmBuffer& PcmBuffer::operator=(const PcmBuffer& other) {
    if (this != &other) *this = PcmBuffer(other);
    return *this;
}

void PcmBuffer::setFrameLength(std::uint32_t frames) {
    if (frames > frameCapacity_) throw std::out_of_range("frame length beyond the buffer's capacity");
    frameLength_ = frames;
}

std::byte* PcmBuffer::planeData(std::uint32_t plane) {
    return plane < format_.planeCount() ? storage_.get() + plane * planeBytes_ : nullptr;
}

const std::byte* PcmBuffer::planeData(std::uint32_t plane) const {
    return plane < format_.planeCount() ? storage_.get() + plane * planeBytes_ : nullptr;
}

template <class T>
T* PcmBuffer::typedPlane(CommonFormat expected, std::uint32_t plane) const {
    if (format_.commonFormat != expected || plane >= format_.planeCount()) return nullptr;
    return reinterpret_cast<T*>(storage_.get() + plane * planeBytes_);
}

float* PcmBuffer::floatChannelData(std::uint32_t plane) { return typedPlane<float>(CommonFormat::float32, plane); }
const float* PcmBuffer::floatChannelData(std::uint32_t plane) const {
    return typedPlane<float>(CommonFormat::float32, plane);
}
double* PcmBuffer::float64ChannelData(std::uint32_t plane) { return typedPlane<double>(CommonFormat::float64, plane); }
const double* PcmBuffer::float64ChannelData(std::uint32_t plane) const {
    return typedPlane<double>(CommonFormat::float64, plane);
}
std::int16_t* PcmBuffer::int16ChannelData(std::uint32_t plane) {
    return typedPlane<std::int16_t>(CommonFormat::int16, plane);
}
const std::int16_t* PcmBuffer::int16ChannelData(std::uint32_t plane) const {
    return typedPlane<std::int16_t>(CommonFormat::int16, plane);
}
std::int32_t* PcmBuffer::int32ChannelData(std::uint32_t plane) {
    return typedPlane<std::int32_t>(CommonFormat::int32, plane);
}
const std::int32_t* PcmBuffer::int32ChannelData(std::uint32_t plane) const {
    return typedPlane<std::int32_t>(CommonFormat::int32, plane);
}

PcmBuffer::ChannelPosition PcmBuffer::locate(std::uint32_t channel, std::uint32_t frames, std::uint32_t firstFrame) const {
    if (channel >= format_.channelCount || static_cast<std::uint64_t>(firstFrame) + frames > frameCapacity_)
        throw std::out_of_range("channel or frames outside the buffer");
    const std::size_t stride = format_.stride();
    return {format_.interleaved ? 0 : channel,
            static_cast<std::size_t>(firstFrame) * stride + (format_.interleaved ? channel : 0), stride};
}

void PcmBuffer::copyChannel(std::uint32_t channel, float* destination, std::uint32_t frames,
                            std::uint32_t firstFrame) const {
    const auto [plane, start, stride] = locate(channel, frames, firstFrame);
    switch (format_.commonFormat) {
        case CommonFormat::float32: {
            const float* src = floatChannelData(plane) + start;
            if (stride == 1) {
                // An empty copy may come with no memory at all, which memcpy must not see.
                if (frames > 0) std::memcpy(destination, src, frames * sizeof(float));
            } else {
                for (std::uint32_t i = 0; i < frames; ++i) destination[i] = src[i * stride];
            }
            break;
        }
        case CommonFormat::float64: {
            const double* src = float64ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i) destination[i] = static_cast<float>(src[i * stride]);
            break;
        }
        case CommonFormat::int16: {
            const std::int16_t* src = int16ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i) destination[i] = static_cast<float>(src[i * stride]) * (1.0f / 32768.0f);
            break;
        }
        case CommonFormat::int32: {
            const std::int32_t* src = int32ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i)
                destination[i] = static_cast<float>(static_cast<double>(src[i * stride]) * (1.0 / 2147483648.0));
            break;
        }
    }
}

void PcmBuffer::assignChannel(std::uint32_t channel, const float* source, std::uint32_t frames,
                              std::uint32_t firstFrame) {
    const auto [plane, start, stride] = locate(channel, frames, firstFrame);
    switch (format_.commonFormat) {
        case CommonFormat::float32: {
            float* dst = floatChannelData(plane) + start;
            if (stride == 1) {
                if (frames > 0) std::memcpy(dst, source, frames * sizeof(float));
            } else {
                for (std::uint32_t i = 0; i < frames; ++i) dst[i * stride] = source[i];
            }
            break;
        }
        case CommonFormat::float64: {
            double* dst = float64ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i) dst[i * stride] = source[i];
            break;
        }
        case CommonFormat::int16: {
            std::int16_t* dst = int16ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i) dst[i * stride] = saturatedScale<std::int16_t>(source[i], 32768.0);
            break;
        }
        case CommonFormat::int32: {
            std::int32_t* dst = int32ChannelData(plane) + start;
            for (std::uint32_t i = 0; i < frames; ++i)
                dst[i * stride] = saturatedScale<std::int32_t>(source[i], 2147483648.0);
            break;
        }
    }
}

void PcmBuffer::mixToMono(float* destination, std::uint32_t frames, std::uint32_t firstFrame) const {
    const std::uint32_t channels = format_.channelCount;
    const bool floatPlanes = format_.commonFormat == CommonFormat::float32 && !format_.interleaved;
    std::vector<float> scratch(floatPlanes ? 0 : frames);
    copyChannel(0, destination, frames, firstFrame);
    for (std::uint32_t c = 1; c < channels; ++c) {
        const float* channel = nullptr;
        if (floatPlanes) {
            channel = floatChannelData(c) + firstFrame;
        } else {
            copyChannel(c, scratch.data(), frames, firstFrame);
            channel = scratch.data();
        }
        dsp::add(destination, channel, destination, frames);
    }
    if (channels > 1) dsp::scale(destination, 1.0f / static_cast<float>(channels), destination, frames);
}

}  // namespace platform::audio
