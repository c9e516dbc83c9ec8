#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/audio/PcmBuffer.h"
#include "platform/audio/SampleBuffer.h"

using namespace platform::audio;

namespace {
AudioFormat format(CommonFormat type, std::uint32_t channels, bool interleaved) {
    return *AudioFormat::make(type, 16000, channels, interleaved);
}
}  // namespace

TEST(AudioFormat, RefusesUnusableRatesAndChannelCounts) {
    EXPECT_FALSE(AudioFormat::make(CommonFormat::float32, 0, 1, false));
    EXPECT_FALSE(AudioFormat::make(CommonFormat::float32, -8000, 1, false));
    EXPECT_FALSE(AudioFormat::make(CommonFormat::float32, std::nan(""), 1, false));
    EXPECT_FALSE(AudioFormat::make(CommonFormat::float32, 16000, 0, false));
    EXPECT_FALSE(AudioFormat::make(CommonFormat::float32, 16000, AudioFormat::maximumChannelCount + 1, false));
    EXPECT_EQ(AudioFormat::standard(44100, 2)->description(), "2 ch, 44100 Hz, float32, non-interleaved");
    EXPECT_EQ(format(CommonFormat::int16, 1, true).description(), "1 ch, 16000 Hz, int16, interleaved");
}

TEST(PcmBuffer, ChannelsRoundTripThroughEveryTypeAndLayout) {
    const std::vector<float> left = {0.0f, 0.5f, -0.5f, 0.25f, -1.0f};
    const std::vector<float> right = {0.125f, -0.125f, 0.75f, -0.75f, 0.0f};
    for (auto type : {CommonFormat::float32, CommonFormat::float64, CommonFormat::int16, CommonFormat::int32}) {
        for (bool interleaved : {false, true}) {
            PcmBuffer buffer(format(type, 2, interleaved), 8);
            buffer.assignChannel(0, left.data(), 5);
            buffer.assignChannel(1, right.data(), 5);
            std::vector<float> l(5), r(5);
            buffer.copyChannel(0, l.data(), 5);
            buffer.copyChannel(1, r.data(), 5);
            EXPECT_EQ(l, left);
            EXPECT_EQ(r, right);
            EXPECT_EQ(buffer.frameLength(), 0u);  // assigning leaves the length alone
        }
    }
}

TEST(PcmBuffer, IntegerStorageRoundsSaturatesAndZeroesNaN) {
    PcmBuffer buffer(format(CommonFormat::int16, 1, false), 6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> values = {1.0f, -1.0f, 2.0f, 1.5f / 32768.0f, -0.4f / 32768.0f, nan};
    buffer.assignChannel(0, values.data(), 6);
    const std::int16_t* s = buffer.int16ChannelData(0);
    EXPECT_EQ(std::vector<std::int16_t>(s, s + 6), (std::vector<std::int16_t>{32767, -32768, 32767, 2, 0, 0}));

    PcmBuffer wide(format(CommonFormat::int32, 1, false), 2);
    const std::vector<float> extremes = {1.0f, -1.0f};
    wide.assignChannel(0, extremes.data(), 2);
    EXPECT_EQ(wide.int32ChannelData(0)[0], 2147483647);
    EXPECT_EQ(wide.int32ChannelData(0)[1], -2147483647 - 1);
}

TEST(PcmBuffer, CopiesOwnTheirSamplesAndTypedAccessMatchesTheFormat) {
    PcmBuffer original(format(CommonFormat::float32, 2, false), 4);
    original.setFrameLength(3);
    original.floatChannelData(1)[2] = 0.5f;
    PcmBuffer copy = original;
    original.floatChannelData(1)[2] = -1.0f;
    EXPECT_EQ(copy.floatChannelData(1)[2], 0.5f);
    EXPECT_EQ(copy.frameLength(), 3u);
    EXPECT_EQ(copy.int16ChannelData(0), nullptr);
    EXPECT_EQ(copy.floatChannelData(2), nullptr);
    EXPECT_THROW(copy.setFrameLength(5), std::out_of_range);
    EXPECT_THROW(PcmBuffer(AudioFormat{}, 4), std::invalid_argument);
}

TEST(SampleBuffer, DescribesAndCopiesItsFrames) {
    PcmBuffer source(format(CommonFormat::int16, 2, true), 4);
    const std::vector<float> ramp = {0.0f, 0.25f, 0.5f, 0.75f};
    source.assignChannel(0, ramp.data(), 4);
    source.setFrameLength(4);
    SampleBuffer sample = SampleBuffer::of(source);
    ASSERT_TRUE(sample.formatDescription);
    EXPECT_EQ(sample.formatDescription->bytesPerFrame, 4u);
    EXPECT_EQ(sample.formatDescription->audioFormat(), source.format());

    PcmBuffer target(source.format(), 2);
    EXPECT_EQ(sample.copyPCMData(1, 2, target), SampleBuffer::statusOK);
    std::vector<float> copied(2);
    target.copyChannel(0, copied.data(), 2);
    EXPECT_EQ(copied, (std::vector<float>{0.25f, 0.5f}));

    EXPECT_EQ(sample.copyPCMData(0, 4, target), SampleBuffer::statusArrayTooSmall);
    EXPECT_EQ(sample.copyPCMData(3, 2, target), SampleBuffer::statusInvalidMediaFormat);
    PcmBuffer otherLayout(format(CommonFormat::int16, 2, false), 4);
    EXPECT_EQ(sample.copyPCMData(0, 1, otherLayout), SampleBuffer::statusInvalidMediaFormat);
    sample.formatDescription.reset();
    EXPECT_EQ(sample.copyPCMData(0, 1, target), SampleBuffer::statusRequiredParameterMissing);
}

TEST(SampleBuffer, OnlyNativePackedLinearPcmHasAFormat) {
    auto valid = AudioStreamBasicDescription::of(format(CommonFormat::float32, 1, false));
    EXPECT_TRUE(valid.audioFormat());
    auto bigEndian = valid;
    bigEndian.formatFlags |= AudioStreamBasicDescription::flagIsBigEndian;
    auto otherCodec = valid;
    otherCodec.formatID = 0x61616320;  // 'aac '
    auto oddBits = valid;
    oddBits.bitsPerChannel = 24;
    auto noRate = valid;
    noRate.sampleRate = 0;
    for (const auto& d : {bigEndian, otherCodec, oddBits, noRate}) EXPECT_FALSE(d.audioFormat());
}
