#include "korvane/shared/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmConverter.h"
#include "platform/dsp/Vector.h"
#include "platform/text/NumberFormat.h"

namespace korvane {

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using platform::audio::PcmConverter;
using platform::audio::SampleBuffer;

AudioConverterError::AudioConverterError(Kind kind, std::string text, std::optional<platform::SystemError> underlying,
                                         std::int32_t status)
    : platform::Error(std::move(text)), kind_(kind), underlying_(std::move(underlying)), status_(status) {}

AudioConverterError AudioConverterError::conversionFailed(std::optional<platform::SystemError> underlying) {
    std::string text = "Audio conversion failed: " + (underlying ? underlying->description() : std::string("Unknown error"));
    return AudioConverterError(Kind::conversionFailed, std::move(text), std::move(underlying));
}

AudioConverterError AudioConverterError::sampleBufferCopyFailed(std::int32_t status) {
    return AudioConverterError(Kind::sampleBufferCopyFailed,
                               "Failed to copy samples from CMSampleBuffer (status: " + std::to_string(status) + ")",
                               std::nullopt, status);
}

AudioConverterError AudioConverterError::failedToCreateConverter() {
    return AudioConverterError(Kind::failedToCreateConverter, "Failed to create audio converter");
}

AudioConverterError AudioConverterError::failedToCreateBuffer() {
    return AudioConverterError(Kind::failedToCreateBuffer, "Failed to create conversion buffer");
}

AudioConverterError AudioConverterError::sampleBufferFormatMissing() {
    return AudioConverterError(Kind::sampleBufferFormatMissing,
                               "Sample buffer is missing a valid audio format description.");
}

AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
    return AudioConverterError(Kind::failedToCreateSourceFormat,
                               "Failed to create a source audio format description for CMSampleBuffer.");
}

namespace {

AudioFormat monoFloat(double sampleRate) {
    auto format = AudioFormat::standard(sampleRate, 1);
    if (!format) throw AudioConverterError::failedToCreateSourceFormat();
    return *format;
}

PcmBuffer makeBuffer(const AudioFormat& format, double frames) {
    if (!(frames >= 0) || frames > static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        throw AudioConverterError::failedToCreateBuffer();
    auto buffer = PcmBuffer::make(format, static_cast<std::uint32_t>(frames));
    if (!buffer) throw AudioConverterError::failedToCreateBuffer();
    return std::move(*buffer);
}

// Hands over the whole buffer once, then reports the end of the stream.
PcmConverter::InputBlock oneShotSupply(const PcmBuffer& buffer, bool& delivered) {
    return [&buffer, &delivered](std::uint32_t) {
        if (delivered) return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
        delivered = true;
        return PcmConverter::Input{PcmConverter::InputStatus::haveData, &buffer};
    };
}

void appendChannel0(const PcmBuffer& buffer, std::vector<float>& result) {
    const std::size_t old = result.size();
    result.resize(old + buffer.frameLength());
    buffer.copyChannel(0, result.data() + old, buffer.frameLength());
}

}  // namespace

AudioConverter::AudioConverter(double sampleRate, bool debug)
    : logger_("AudioConverter"), targetFormat_(), debug_(debug) {
    auto format = AudioFormat::standard(sampleRate, 1);
    if (!format) throw std::invalid_argument("AudioConverter needs a positive sample rate");
    targetFormat_ = *format;
}

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat, bool debug)
    : logger_("AudioConverter"), targetFormat_(targetFormat.value_or(*AudioFormat::standard(16000, 1))), debug_(debug) {}

bool AudioConverter::isTargetFormat(const AudioFormat& format) const { return format == targetFormat_; }

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
    AudioFile file = AudioFile::openForReading(path);
    const AudioFormat readFormat = file.processingFormat();
    const double sourceRate = readFormat.sampleRate;
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.length(), 0)));

    // About a second per chunk, never less than 4,096 frames.
    const std::int64_t chunk = std::max<std::int64_t>(4096, static_cast<std::int64_t>(sourceRate));
    while (file.framePosition() < file.length()) {
        const std::int64_t capacity = std::min(chunk, file.length() - file.framePosition());
        PcmBuffer buffer = makeBuffer(readFormat, static_cast<double>(capacity));
        file.read(buffer);
        if (buffer.frameLength() == 0) break;
        const std::vector<float> mono = extractMonoFloat32(buffer);
        samples.insert(samples.end(), mono.begin(), mono.end());
    }
    if (samples.empty()) return {};
    if (sourceRate == targetFormat_.sampleRate) return samples;
    return resampleWithAVAudio(samples, sourceRate, targetFormat_.sampleRate);
}

std::vector<float> AudioConverter::resampleBuffer(const PcmBuffer& buffer) const {
    if (isTargetFormat(buffer.format())) {
        const float* channel = buffer.floatChannelData(0);
        if (buffer.frameLength() == 0 || !channel) return {};
        return std::vector<float>(channel, channel + buffer.frameLength());
    }
    return convertBuffer(buffer, targetFormat_);
}

std::vector<float> AudioConverter::resample(std::span<const float> samples, double sampleRate) const {
    if (samples.empty()) return {};
    if (sampleRate == targetFormat_.sampleRate) return std::vector<float>(samples.begin(), samples.end());
    return resampleWithAVAudio(samples, sampleRate, targetFormat_.sampleRate);
}

std::vector<float> AudioConverter::resampleSampleBuffer(const SampleBuffer& sampleBuffer) const {
    return convertBuffer(extractAVAudioPCMBuffer(sampleBuffer), targetFormat_);
}

std::vector<float> AudioConverter::resampleWithAVAudio(std::span<const float> samples, double sourceRate,
                                                       double targetRate) const {
    const AudioFormat source = monoFloat(sourceRate);
    PcmBuffer buffer = makeBuffer(source, static_cast<double>(samples.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    buffer.assignChannel(0, samples.data(), static_cast<std::uint32_t>(samples.size()));
    return convertBuffer(buffer, monoFloat(targetRate));
}

std::vector<float> AudioConverter::convertBuffer(const PcmBuffer& buffer, const AudioFormat& format) const {
    if (buffer.format().channelCount > 2) return linearResample(buffer, format);

    auto converter = PcmConverter::make(buffer.format(), format);
    if (!converter) throw AudioConverterError::failedToCreateConverter();

    const double capacity =
        std::ceil(format.sampleRate / buffer.format().sampleRate * static_cast<double>(buffer.frameLength()));
    std::vector<float> result;
    result.reserve(static_cast<std::size_t>(capacity));

    bool delivered = false;
    const auto supply = oneShotSupply(buffer, delivered);
    PcmBuffer first = makeBuffer(format, capacity);
    auto status = converter->convert(first, supply);
    if (status.status == PcmConverter::OutputStatus::error) throw AudioConverterError::conversionFailed(status.error);
    appendChannel0(first, result);

    // Drain whatever the resampler still holds.
    while (status.status != PcmConverter::OutputStatus::endOfStream) {
        PcmBuffer more = makeBuffer(format, 4096);
        status = converter->convert(more, supply);
        if (status.status == PcmConverter::OutputStatus::error) throw AudioConverterError::conversionFailed(status.error);
        appendChannel0(more, result);
    }

    if (debug_) {
        const double ratio = static_cast<double>(result.size()) / static_cast<double>(buffer.frameLength());
        logger_.debug("Audio conversion: " + std::to_string(buffer.frameLength()) + " samples → " +
                      std::to_string(result.size()) + " samples, ratio: " + platform::text::shortestDescription(ratio));
    }
    return result;
}

std::vector<float> AudioConverter::linearResample(const PcmBuffer& buffer, const AudioFormat& format) const {
    const AudioFormat& source = buffer.format();
    // One float plane per channel is needed.
    if (source.commonFormat != CommonFormat::float32 || source.interleaved) throw AudioConverterError::failedToCreateBuffer();
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = source.channelCount;

    std::vector<float> mono(buffer.floatChannelData(0), buffer.floatChannelData(0) + frames);
    for (std::uint32_t c = 1; c < channels; ++c) platform::dsp::add(mono.data(), buffer.floatChannelData(c), mono.data(), frames);
    platform::dsp::scale(mono.data(), 1.0f / static_cast<float>(channels), mono.data(), frames);

    if (source.sampleRate == format.sampleRate) return mono;

    const double ratio = source.sampleRate / format.sampleRate;
    const auto length = static_cast<std::size_t>(static_cast<double>(frames) / ratio);
    std::vector<float> result(length, 0.0f);
    for (std::size_t i = 0; i < length; ++i) {
        const double position = ratio * static_cast<double>(i);
        const auto k = static_cast<std::size_t>(position);
        const auto t = static_cast<float>(position - static_cast<double>(k));
        if (k + 1 < frames) result[i] = (1.0f - t) * mono[k] + mono[k + 1] * t;
        else if (k < frames) result[i] = mono[k];
    }
    if (debug_) {
        logger_.debug("Manual resampling: " + std::to_string(channels) + " channels → mono, " +
                      platform::text::shortestDescription(source.sampleRate) + "Hz → " +
                      platform::text::shortestDescription(format.sampleRate) + "Hz");
    }
    return result;
}

std::vector<float> AudioConverter::extractMonoFloat32(const PcmBuffer& buffer) const {
    if (buffer.frameLength() == 0) return {};
    const AudioFormat& f = buffer.format();
    if (f.channelCount == 1 && f.commonFormat == CommonFormat::float32 && !f.interleaved) {
        const float* channel = buffer.floatChannelData(0);
        return std::vector<float>(channel, channel + buffer.frameLength());
    }
    const AudioFormat mono = monoFloat(f.sampleRate);
    auto converter = PcmConverter::make(f, mono);
    if (!converter) throw AudioConverterError::failedToCreateConverter();
    PcmBuffer output = makeBuffer(mono, buffer.frameCapacity());
    bool delivered = false;
    auto status = converter->convert(output, oneShotSupply(buffer, delivered));
    if (status.status == PcmConverter::OutputStatus::error) throw AudioConverterError::conversionFailed(status.error);
    std::vector<float> result;
    appendChannel0(output, result);
    return result;
}

PcmBuffer AudioConverter::extractAVAudioPCMBuffer(const SampleBuffer& sampleBuffer) const {
    if (!sampleBuffer.formatDescription) throw AudioConverterError::sampleBufferFormatMissing();
    auto format = sampleBuffer.formatDescription->audioFormat();
    if (!format) throw AudioConverterError::failedToCreateSourceFormat();
    const std::int64_t count = sampleBuffer.numSamples;
    PcmBuffer buffer = makeBuffer(*format, static_cast<double>(count));
    buffer.setFrameLength(static_cast<std::uint32_t>(count));
    if (count != 0) {
        const std::int32_t status = sampleBuffer.copyPCMData(0, count, buffer);
        if (status != 0) throw AudioConverterError::sampleBufferCopyFailed(status);
    }
    return buffer;
}

}  // namespace korvane
