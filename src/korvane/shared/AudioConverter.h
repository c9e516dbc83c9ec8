#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "korvane/shared/AppLogger.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/SampleBuffer.h"
#include "platform/sys/Error.h"

namespace korvane {

class AudioConverterError : public platform::Error {
public:
    enum class Kind {
        conversionFailed,
        sampleBufferCopyFailed,
        failedToCreateConverter,
        failedToCreateBuffer,
        sampleBufferFormatMissing,
        failedToCreateSourceFormat,
    };

    static AudioConverterError conversionFailed(std::optional<platform::SystemError> underlying);
    static AudioConverterError sampleBufferCopyFailed(std::int32_t status);
    static AudioConverterError failedToCreateConverter();
    static AudioConverterError failedToCreateBuffer();
    static AudioConverterError sampleBufferFormatMissing();
    static AudioConverterError failedToCreateSourceFormat();

    Kind kind() const { return kind_; }
    const std::optional<platform::SystemError>& underlying() const { return underlying_; }
    std::int32_t status() const { return status_; }

private:
    AudioConverterError(Kind kind, std::string text, std::optional<platform::SystemError> underlying = std::nullopt,
                        std::int32_t status = 0);
    Kind kind_;
    std::optional<platform::SystemError> underlying_;
    std::int32_t status_;
};

// Turns audio files, PCM buffers, capture sample buffers and sample arrays at
// another rate into mono 32-bit float samples at the target rate. Holds no
// state after construction, so one instance may serve several threads.
class AudioConverter {
public:
    // 32-bit float, one channel, non-interleaved at this rate (which must be
    // positive; anything else throws std::invalid_argument).
    explicit AudioConverter(double sampleRate, bool debug = false);
    // The given target, or 32-bit float mono at 16,000 Hz.
    explicit AudioConverter(std::optional<platform::audio::AudioFormat> targetFormat = std::nullopt, bool debug = false);

    const platform::audio::AudioFormat& targetFormat() const { return targetFormat_; }
    bool debug() const { return debug_; }

    // The whole file, decoded in chunks of about one second. Errors opening or
    // reading the file are passed on as they are; a sample that is NaN, infinite
    // or beyond ±maxSampleMagnitude throws NonFiniteAudioError naming its frame
    // in the file.
    std::vector<float> resampleAudioFile(const std::filesystem::path& path) const;
    std::vector<float> resampleBuffer(const platform::audio::PcmBuffer& buffer) const;
    std::vector<float> resample(std::span<const float> samples, double sampleRate) const;
    std::vector<float> resampleSampleBuffer(const platform::audio::SampleBuffer& sampleBuffer) const;

    // Refuses resampling from a rate too low to be speech, whose result the ratio of the rates
    // would inflate without bound, and from or to a rate above any audio's, for which the
    // resampler would never be set up: throws conversionFailed naming the rate ("The sample rate
    // 1 Hz is below the lowest supported rate of 1000 Hz.", "The sample rate 1e+300 Hz is above
    // the highest supported rate of 768000 Hz."). Equal rates always pass.
    static void requireConvertibleRate(double sourceRate, double targetRate);

    // Used directly by other components of the package.
    std::vector<float> resampleWithAVAudio(std::span<const float> samples, double sourceRate, double targetRate) const;
    // Channel 0 of the buffer converted to the format.
    std::vector<float> convertBuffer(const platform::audio::PcmBuffer& buffer,
                                     const platform::audio::AudioFormat& format) const;
    platform::audio::PcmBuffer extractAVAudioPCMBuffer(const platform::audio::SampleBuffer& sampleBuffer) const;

private:
    bool isTargetFormat(const platform::audio::AudioFormat& format) const;
    std::vector<float> linearResample(const platform::audio::PcmBuffer& buffer,
                                      const platform::audio::AudioFormat& format) const;
    std::vector<float> extractMonoFloat32(const platform::audio::PcmBuffer& buffer) const;
    void logConversion(std::uint64_t inputFrames, std::size_t outputSamples) const;

    AppLogger logger_;
    platform::audio::AudioFormat targetFormat_;
    bool debug_;
};

}  // namespace korvane
