#include "platform/audio/SampleBuffer.h"

#include <cstring>

namespace platform::audio {

AudioStreamBasicDescription AudioStreamBasicDescription::of(const AudioFormat& format) {
    AudioStreamBasicDescription d;
    const auto bytes = static_cast<std::uint32_t>(bytesPerSample(format.commonFormat));
    const bool isFloat = format.commonFormat == CommonFormat::float32 || format.commonFormat == CommonFormat::float64;
    d.sampleRate = format.sampleRate;
    d.formatID = linearPCM;
    d.formatFlags = (isFloat ? flagIsFloat : flagIsSignedInteger) | flagIsPacked |
                    (format.interleaved ? 0u : flagIsNonInterleaved);
    d.bytesPerFrame = bytes * format.stride();
    d.bytesPerPacket = d.bytesPerFrame;
    d.framesPerPacket = 1;
    d.channelsPerFrame = format.channelCount;
    d.bitsPerChannel = bytes * 8;
    return d;
}

std::optional<AudioFormat> AudioStreamBasicDescription::audioFormat() const {
    if (formatID != linearPCM || framesPerPacket != 1 || (formatFlags & flagIsBigEndian)) return std::nullopt;
    const bool isFloat = formatFlags & flagIsFloat;
    std::optional<CommonFormat> common;
    if (isFloat && bitsPerChannel == 32) common = CommonFormat::float32;
    if (isFloat && bitsPerChannel == 64) common = CommonFormat::float64;
    if (!isFloat && (formatFlags & flagIsSignedInteger) && bitsPerChannel == 16) common = CommonFormat::int16;
    if (!isFloat && (formatFlags & flagIsSignedInteger) && bitsPerChannel == 32) common = CommonFormat::int32;
    if (!common) return std::nullopt;
    const bool interleaved = !(formatFlags & flagIsNonInterleaved);
    auto format = AudioFormat::make(*common, sampleRate, channelsPerFrame, interleaved);
    if (!format || bytesPerFrame != bitsPerChannel / 8 * format->stride() || bytesPerPacket != bytesPerFrame)
        return std::nullopt;
    return format;
}

SampleBuffer SampleBuffer::of(const PcmBuffer& buffer) {
    SampleBuffer sample;
    sample.formatDescription = AudioStreamBasicDescription::of(buffer.format());
    sample.numSamples = buffer.frameLength();
    const std::size_t bytes =
        static_cast<std::size_t>(buffer.frameLength()) * buffer.format().stride() * bytesPerSample(buffer.format().commonFormat);
    for (std::uint32_t p = 0; p < buffer.format().planeCount(); ++p) {
        const std::byte* plane = buffer.planeData(p);
        sample.buffers.emplace_back(plane, plane + bytes);
    }
    return sample;
}

std::int32_t SampleBuffer::copyPCMData(std::int64_t offset, std::int64_t count, PcmBuffer& destination) const {
    if (!formatDescription) return statusRequiredParameterMissing;
    const auto format = formatDescription->audioFormat();
    if (!format || destination.format().planeCount() != format->planeCount() ||
        destination.format().stride() != format->stride() ||
        destination.format().commonFormat != format->commonFormat || buffers.size() != format->planeCount())
        return statusInvalidMediaFormat;
    if (offset < 0 || count < 0 || offset + count > numSamples) return statusInvalidMediaFormat;
    if (count > destination.frameCapacity()) return statusArrayTooSmall;
    const std::size_t frameBytes = formatDescription->bytesPerFrame;
    for (std::size_t p = 0; p < buffers.size(); ++p) {
        if (buffers[p].size() < static_cast<std::size_t>(offset + count) * frameBytes) return statusInvalidMediaFormat;
    }
    for (std::size_t p = 0; p < buffers.size(); ++p)
        std::memcpy(destination.planeData(static_cast<std::uint32_t>(p)), buffers[p].data() + offset * frameBytes,
                    static_cast<std::size_t>(count) * frameBytes);
    return statusOK;
}

}  // namespace platform::audio
