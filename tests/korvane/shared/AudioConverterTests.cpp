#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "AudioFixtures.h"
#include "korvane/shared/AudioConverter.h"
#include "platform/audio/SampleBuffer.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

using korvane::AudioConverter;
using korvane::AudioConverterError;
using platform::audio::AudioFormat;
using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using platform::audio::SampleBuffer;
namespace fx = audiofixtures;

namespace {

// n frames in which channel j holds the constant values[j].
PcmBuffer constantChannels(const std::vector<float>& values, std::size_t n, double rate) {
    std::vector<std::vector<float>> channels;
    for (float v : values) channels.emplace_back(n, v);
    return fx::buffer(channels, rate);
}

// A three-channel buffer whose downmix is the given sequence.
PcmBuffer downmixingTo(const std::vector<float>& mono, double rate) {
    return fx::buffer({mono, mono, mono}, rate);
}

}  // namespace

TEST(AudioConverter, ErrorTexts) {
    EXPECT_EQ(AudioConverterError::conversionFailed(std::nullopt).description(), "Audio conversion failed: Unknown error");
    EXPECT_EQ(AudioConverterError::conversionFailed(platform::SystemError("AudioConverter", 1, "broken")).description(),
              "Audio conversion failed: broken");
    EXPECT_EQ(AudioConverterError::sampleBufferCopyFailed(-12737).description(),
              "Failed to copy samples from CMSampleBuffer (status: -12737)");
    EXPECT_EQ(AudioConverterError::failedToCreateConverter().description(), "Failed to create audio converter");
    EXPECT_EQ(AudioConverterError::failedToCreateBuffer().description(), "Failed to create conversion buffer");
    EXPECT_EQ(AudioConverterError::sampleBufferFormatMissing().description(),
              "Sample buffer is missing a valid audio format description.");
    EXPECT_EQ(AudioConverterError::failedToCreateSourceFormat().description(),
              "Failed to create a source audio format description for CMSampleBuffer.");
}

TEST(AudioConverter, TargetFormats) {
    EXPECT_EQ(AudioConverter().targetFormat(), *AudioFormat::standard(16000, 1));
    EXPECT_EQ(AudioConverter(24000.0).targetFormat(), *AudioFormat::standard(24000, 1));
    auto stereo = *AudioFormat::make(CommonFormat::int16, 8000, 2, true);
    EXPECT_EQ(AudioConverter(stereo).targetFormat(), stereo);
    EXPECT_THROW(AudioConverter(0.0), std::invalid_argument);
}

TEST(AudioConverter, SamplesAtTheTargetRatePassUnchangedOthersAreResampled) {
    AudioConverter converter;
    EXPECT_TRUE(converter.resample({}, 48000).empty());
    const auto samples = fx::noise(1000, 7);
    EXPECT_EQ(converter.resample(samples, 16000), samples);
    // Same bits for a buffer already in the target format.
    EXPECT_EQ(converter.resampleBuffer(fx::buffer({samples}, 16000)), samples);
    EXPECT_TRUE(converter.resampleBuffer(PcmBuffer(converter.targetFormat(), 8)).empty());

    EXPECT_EQ(converter.resample(fx::sine(440, 48000, 4800), 48000).size(), 1600u);
    EXPECT_EQ(converter.resample(fx::sine(440, 8000, 8000), 8000).size(), 16000u);
}

TEST(AudioConverter, BuffersInOtherFormatsAreConvertedAndDownmixed) {
    AudioConverter converter;
    // 16-bit interleaved stereo at the target rate: only sample type and channels change.
    const auto left = fx::exactRamp(300, 37), right = fx::exactRamp(300, 91, 5);
    auto result = converter.resampleBuffer(fx::buffer({left, right}, 16000, CommonFormat::int16, true));
    ASSERT_EQ(result.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i) EXPECT_EQ(result[i], (left[i] + right[i]) * 0.5f) << i;

    // A 48 kHz stereo tone reaches 16 kHz with its shape.
    const auto tone = fx::sine(1000, 48000, 4800);
    result = converter.resampleBuffer(fx::buffer({tone, tone}, 48000));
    ASSERT_EQ(result.size(), 1600u);
    const auto expected = fx::sine(1000, 16000, 1600);
    for (std::size_t i = 200; i < 1400; ++i) EXPECT_NEAR(result[i], expected[i], 1e-3) << i;
}

TEST(AudioConverter, MoreThanTwoChannelsTakeTheLinearPath) {
    testsupport::CapturingLog log;
    AudioConverter converter(16000.0, /*debug=*/true);
    auto result = converter.resampleBuffer(constantChannels({0, 1, 2, 3, 4, 5}, 480, 48000));
    EXPECT_EQ(result, std::vector<float>(160, 2.5f));
    EXPECT_TRUE(log.contains("Manual resampling: 6 channels → mono, 48000.0Hz → 16000.0Hz"));

    const auto mono16k = *AudioFormat::standard(16000, 1);
    EXPECT_EQ(converter.convertBuffer(downmixingTo({0, 3, 6, 9}, 48000), mono16k), (std::vector<float>{0}));
    EXPECT_EQ(converter.convertBuffer(downmixingTo({0, 2}, 8000), mono16k), (std::vector<float>{0, 1, 2, 2}));

    // Same rate: the downmix alone, and no resampling line.
    log.clear();
    EXPECT_EQ(converter.convertBuffer(downmixingTo({0.5f, 0.25f}, 16000), mono16k), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_FALSE(log.contains("Manual resampling"));

    // Without one float plane per channel there is nothing to downmix.
    for (auto [type, interleaved] : {std::pair{CommonFormat::int16, false}, std::pair{CommonFormat::float32, true}}) {
        try {
            converter.resampleBuffer(fx::buffer({{0.0f}, {0.0f}, {0.0f}}, 48000, type, interleaved));
            ADD_FAILURE();
        } catch (const AudioConverterError& e) {
            EXPECT_EQ(e.kind(), AudioConverterError::Kind::failedToCreateBuffer);
        }
    }
}

TEST(AudioConverter, DebugLineReportsTheConversion) {
    testsupport::CapturingLog log;
    AudioConverter(16000.0, true).resample(std::vector<float>(4800, 0.1f), 48000);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Audio conversion: 4800 samples → 1600 samples, ratio: 0.3333333333333333"}));
    log.clear();
    AudioConverter(16000.0, false).resample(std::vector<float>(4800, 0.1f), 48000);
    EXPECT_TRUE(log.messages().empty());
}

TEST(AudioConverter, FilesAreReadInChunksDownmixedAndResampled) {
    testsupport::TemporaryDirectory dir;
    AudioConverter converter;
    // 40,000 frames at the target rate: three chunks of up to 16,000 frames.
    const auto left = fx::exactRamp(40000, 3), right = fx::exactRamp(40000, 7, 11);
    fx::writeFile(dir / "same-rate.wav", {left, right}, 16000);
    auto samples = converter.resampleAudioFile(dir / "same-rate.wav");
    ASSERT_EQ(samples.size(), 40000u);
    for (std::size_t i = 0; i < samples.size(); i += 997) EXPECT_EQ(samples[i], (left[i] + right[i]) * 0.5f) << i;

    const auto tone = fx::sine(500, 44100, 110250);  // 2.5 s
    fx::writeFile(dir / "cd.caf", {tone, tone}, 44100);
    EXPECT_EQ(converter.resampleAudioFile(dir / "cd.caf").size(), 40000u);

    fx::writeFile(dir / "empty.wav", {{}}, 16000);
    EXPECT_TRUE(converter.resampleAudioFile(dir / "empty.wav").empty());

    // The file's own error comes through unchanged.
    EXPECT_THROW(converter.resampleAudioFile(dir / "missing.wav"), platform::SystemError);
    try {
        converter.resampleAudioFile(dir / "missing.wav");
    } catch (const AudioConverterError&) {
        ADD_FAILURE() << "wrapped in the converter's error";
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.domain(), "AudioFile");
    }
}

TEST(AudioConverter, SourcesBelowAThousandHertzAreRefusedBeforeAnyWork) {
    testsupport::TemporaryDirectory dir;
    AudioConverter converter;
    fx::writeFile(dir / "one-hertz.wav", {std::vector<float>(4000, 0.5f)}, 1);
    const std::vector<float> samples(4000, 0.5f);
    const std::vector<std::function<void()>> conversions = {
        [&] { converter.resampleAudioFile(dir / "one-hertz.wav"); },
        [&] { converter.resample(samples, 1); },
        [&] { converter.resampleBuffer(fx::buffer({samples}, 1)); },
        [&] { converter.resampleBuffer(fx::buffer({samples, samples, samples}, 1)); },
        [&] { converter.resample(samples, 999.5); },
    };
    for (std::size_t i = 0; i < conversions.size(); ++i) {
        auto error = testsupport::thrownError<AudioConverterError>(conversions[i]);
        EXPECT_EQ(error.kind(), AudioConverterError::Kind::conversionFailed) << i;
        EXPECT_TRUE(error.description().starts_with("Audio conversion failed: The sample rate ")) << error.description();
    }
    EXPECT_EQ(testsupport::thrownError<AudioConverterError>(conversions[0]).description(),
              "Audio conversion failed: The sample rate 1 Hz is below the lowest supported rate of 1000 Hz.");
    EXPECT_EQ(converter.resample(samples, 1000).size(), 64000u);
    EXPECT_EQ(AudioConverter(500.0).resample(samples, 500), samples) << "no resampling, nothing multiplied";
}

TEST(AudioConverter, SampleBuffersAreCopiedThenConverted) {
    AudioConverter converter;
    const auto tone = fx::sine(1000, 48000, 960);
    const auto sample = SampleBuffer::of(fx::buffer({tone, tone}, 48000, CommonFormat::int16, true));
    EXPECT_EQ(converter.resampleSampleBuffer(sample).size(), 320u);

    PcmBuffer copy = converter.extractAVAudioPCMBuffer(sample);
    EXPECT_EQ(copy.format(), *AudioFormat::make(CommonFormat::int16, 48000, 2, true));
    EXPECT_EQ(copy.frameLength(), 960u);

    // Converted even when already in the target format.
    const auto target = SampleBuffer::of(fx::buffer({fx::exactRamp(100, 5)}, 16000));
    EXPECT_EQ(converter.resampleSampleBuffer(target), fx::exactRamp(100, 5));

    auto failure = [&](SampleBuffer s) {
        try {
            converter.resampleSampleBuffer(s);
        } catch (const AudioConverterError& e) {
            return e.description();
        }
        return std::string("no error");
    };
    SampleBuffer missing = sample;
    missing.formatDescription.reset();
    EXPECT_EQ(failure(missing), "Sample buffer is missing a valid audio format description.");
    SampleBuffer unknown = sample;
    unknown.formatDescription->bitsPerChannel = 24;
    EXPECT_EQ(failure(unknown), "Failed to create a source audio format description for CMSampleBuffer.");
    SampleBuffer shortData = sample;
    shortData.buffers[0].resize(16);
    EXPECT_EQ(failure(shortData), "Failed to copy samples from CMSampleBuffer (status: -12743)");
}
