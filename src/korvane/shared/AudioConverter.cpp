#include "korvane/shared/AudioConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "korvane/shared/FiniteAudio.h"
#include "platform/audio/AudioFile.h"
#include "platform/audio/PcmConverter.h"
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

// Resamplers may round the length up by a few samples; more than this is a fault.
constexpr double kOutputSlack = 64;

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

// Reserves room for an expected length that may come from a file's header
// (where a few hundred bytes can declare hours): beyond a limit the vector
// grows as samples actually arrive.
void reserveExpected(std::vector<float>& result, double expected) {
    constexpr double kLimit = 1 << 22;  // 16 MiB of samples, over four minutes at 16 kHz
    result.reserve(static_cast<std::size_t>(std::clamp(expected, 0.0, kLimit)));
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
    const std::uint32_t frames = buffer.frameLength();
    if (const float* channel = buffer.floatChannelData(0); channel && !buffer.format().interleaved) {
        result.insert(result.end(), channel, channel + frames);
        return;
    }
    std::vector<float> converted(frames);
    buffer.copyChannel(0, converted.data(), frames);
    result.insert(result.end(), converted.begin(), converted.end());
}

// Runs the converter until its supply ends and the resampler is drained;
// channel 0 of the output, reserved for the expected length (which the input
// bounds, and the output may not pass). Output goes through a bounded block,
// so long audio is never held twice.
std::vector<float> collect(PcmConverter& converter, const PcmConverter::InputBlock& supply, double expected,
                           const AudioFormat& format) {
    std::vector<float> result;
    reserveExpected(result, expected);
    PcmBuffer output = makeBuffer(format, std::clamp(expected, 4096.0, 65536.0));
    for (;;) {
        const auto status = converter.convert(output, supply);
        if (status.status == PcmConverter::OutputStatus::error) throw AudioConverterError::conversionFailed(status.error);
        if (static_cast<double>(result.size() + output.frameLength()) > expected + kOutputSlack) {
            throw AudioConverterError::conversionFailed(
                platform::SystemError("AudioConverter", -50, "The conversion produced more samples than its input allows."));
        }
        appendChannel0(output, result);
        if (status.status == PcmConverter::OutputStatus::endOfStream) return result;
    }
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

void AudioConverter::requireConvertibleRate(double sourceRate, double targetRate) {
    if (auto refused = PcmConverter::refusedRate(sourceRate, targetRate)) throw AudioConverterError::conversionFailed(std::move(refused));
}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
    AudioFile file = AudioFile::openForReading(path);
    const AudioFormat readFormat = file.processingFormat();
    const double sourceRate = readFormat.sampleRate;
    requireConvertibleRate(sourceRate, targetFormat_.sampleRate);
    const std::int64_t length = std::max<std::int64_t>(file.length(), 0);

    // About a second per chunk, never less than 4,096 frames.
    const std::int64_t chunk = std::max<std::int64_t>(4096, static_cast<std::int64_t>(sourceRate));
    PcmBuffer chunkBuffer = makeBuffer(readFormat, static_cast<double>(std::min(chunk, length)));
    auto nextChunk = [&]() -> std::vector<float> {
        if (file.framePosition() >= file.length()) return {};
        const auto first = static_cast<std::size_t>(file.framePosition());
        file.read(chunkBuffer, static_cast<std::uint32_t>(std::min(chunk, file.length() - file.framePosition())));
        // Before mixing and resampling, which would move a bad sample's index and spread or scale it.
        requireFiniteFrames(chunkBuffer, first);
        return extractMonoFloat32(chunkBuffer);
    };

    if (sourceRate == targetFormat_.sampleRate) {
        std::vector<float> samples;
        reserveExpected(samples, static_cast<double>(length));
        for (auto mono = nextChunk(); !mono.empty(); mono = nextChunk()) samples.insert(samples.end(), mono.begin(), mono.end());
        return samples;
    }

    // The decoded chunks go straight into the resampler: the same samples as
    // resampling the whole decoded file, without holding it.
    const AudioFormat source = monoFloat(sourceRate), target = monoFloat(targetFormat_.sampleRate);
    auto converter = PcmConverter::make(source, target);
    if (!converter) throw AudioConverterError::failedToCreateConverter();
    PcmBuffer monoChunk = makeBuffer(source, static_cast<double>(chunkBuffer.frameCapacity()));
    std::uint64_t decoded = 0;
    const PcmConverter::InputBlock supply = [&](std::uint32_t) {
        const std::vector<float> mono = nextChunk();
        if (mono.empty()) return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
        monoChunk.assignChannel(0, mono.data(), static_cast<std::uint32_t>(mono.size()));
        monoChunk.setFrameLength(static_cast<std::uint32_t>(mono.size()));
        decoded += mono.size();
        return PcmConverter::Input{PcmConverter::InputStatus::haveData, &monoChunk};
    };
    std::vector<float> result =
        collect(*converter, supply, std::ceil(target.sampleRate / sourceRate * static_cast<double>(length)), target);
    if (decoded == 0) return {};
    logConversion(decoded, result.size());
    return result;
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
    requireConvertibleRate(sourceRate, targetRate);
    const AudioFormat source = monoFloat(sourceRate), target = monoFloat(targetRate);
    auto converter = PcmConverter::make(source, target);
    if (!converter) throw AudioConverterError::failedToCreateConverter();
    // Handed over a block at a time: the resampler's output does not depend on
    // how its input is cut, and the input is not copied whole.
    constexpr std::size_t kBlock = 16384;
    PcmBuffer block = makeBuffer(source, static_cast<double>(std::min(samples.size(), kBlock)));
    std::size_t offset = 0;
    const PcmConverter::InputBlock supply = [&](std::uint32_t) {
        if (offset >= samples.size()) return PcmConverter::Input{PcmConverter::InputStatus::endOfStream, nullptr};
        const auto n = static_cast<std::uint32_t>(std::min(kBlock, samples.size() - offset));
        block.assignChannel(0, samples.data() + offset, n);
        block.setFrameLength(n);
        offset += n;
        return PcmConverter::Input{PcmConverter::InputStatus::haveData, &block};
    };
    std::vector<float> result =
        collect(*converter, supply, std::ceil(targetRate / sourceRate * static_cast<double>(samples.size())), target);
    logConversion(samples.size(), result.size());
    return result;
}

std::vector<float> AudioConverter::convertBuffer(const PcmBuffer& buffer, const AudioFormat& format) const {
    requireConvertibleRate(buffer.format().sampleRate, format.sampleRate);
    if (buffer.format().channelCount > 2) return linearResample(buffer, format);
    auto converter = PcmConverter::make(buffer.format(), format);
    if (!converter) throw AudioConverterError::failedToCreateConverter();
    bool delivered = false;
    std::vector<float> result =
        collect(*converter, oneShotSupply(buffer, delivered),
                std::ceil(format.sampleRate / buffer.format().sampleRate * static_cast<double>(buffer.frameLength())), format);
    logConversion(buffer.frameLength(), result.size());
    return result;
}

void AudioConverter::logConversion(std::uint64_t inputFrames, std::size_t outputSamples) const {
    if (!debug_) return;
    const double ratio = static_cast<double>(outputSamples) / static_cast<double>(inputFrames);
    logger_.debug("Audio conversion: " + std::to_string(inputFrames) + " samples → " + std::to_string(outputSamples) +
                  " samples, ratio: " + platform::text::shortestDescription(ratio));
}

std::vector<float> AudioConverter::linearResample(const PcmBuffer& buffer, const AudioFormat& format) const {
    const AudioFormat& source = buffer.format();
    // One float plane per channel is needed.
    if (source.commonFormat != CommonFormat::float32 || source.interleaved) throw AudioConverterError::failedToCreateBuffer();
    const std::uint32_t frames = buffer.frameLength();
    const std::uint32_t channels = source.channelCount;

    std::vector<float> mono(frames);
    buffer.mixToMono(mono.data(), frames);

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
    // The rate stays; any other format becomes float with the channels averaged,
    // as a converter to one float channel would do.
    std::vector<float> mono(buffer.frameLength());
    if (!mono.empty()) buffer.mixToMono(mono.data(), buffer.frameLength());
    return mono;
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
