#include <gtest/gtest.h>

#include <vector>

#include "korvane/asr/parakeet/tdt/AllocationCounter.h"
#include "platform/audio/AudioFile.h"
#include "platform/sys/Error.h"
#include "support/TemporaryDirectory.h"

using namespace platform::audio;

namespace {

PcmBuffer stereoRamp(std::uint32_t frames, double rate) {
    PcmBuffer buffer(*AudioFormat::standard(rate, 2), frames);
    std::vector<float> left(frames), right(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(i % 64) / 64.0f;  // exact in 16 bits
        right[i] = -left[i];
    }
    buffer.assignChannel(0, left.data(), frames);
    buffer.assignChannel(1, right.data(), frames);
    buffer.setFrameLength(frames);
    return buffer;
}

}  // namespace

TEST(AudioFile, WrittenFilesReadBackInChunksInEveryContainerAndSampleType) {
    testsupport::TemporaryDirectory dir;
    const PcmBuffer source = stereoRamp(1000, 22050);
    for (const char* name : {"a.wav", "b.caf", "c.aiff"}) {
        for (auto type : {CommonFormat::int16, CommonFormat::int32, CommonFormat::float32, CommonFormat::float64}) {
            const auto path = dir / name;
            {
                auto file = AudioFile::createForWriting(path, *AudioFormat::make(type, 22050, 2, false));
                file.write(source);
                EXPECT_EQ(file.length(), 1000);
                file.close();
            }
            auto file = AudioFile::openForReading(path);
            EXPECT_EQ(file.length(), 1000);
            EXPECT_EQ(file.fileFormat().commonFormat, type) << name;
            EXPECT_EQ(file.processingFormat(), *AudioFormat::standard(22050, 2));

            // Three chunks of 400, 400, 200 frames, then the end.
            PcmBuffer chunk(file.processingFormat(), 400);
            std::vector<float> left, right;
            for (std::uint32_t expected : {400u, 400u, 200u, 0u}) {
                file.read(chunk);
                ASSERT_EQ(chunk.frameLength(), expected) << name;
                std::vector<float> l(expected), r(expected);
                chunk.copyChannel(0, l.data(), expected);
                chunk.copyChannel(1, r.data(), expected);
                left.insert(left.end(), l.begin(), l.end());
                right.insert(right.end(), r.begin(), r.end());
            }
            EXPECT_EQ(file.framePosition(), 1000);
            std::vector<float> expectedLeft(1000), expectedRight(1000);
            source.copyChannel(0, expectedLeft.data(), 1000);
            source.copyChannel(1, expectedRight.data(), 1000);
            EXPECT_EQ(left, expectedLeft) << name;
            EXPECT_EQ(right, expectedRight) << name;
        }
    }
}

TEST(AudioFile, AStereoRecordingWrittenBlockByBlockReadsBackAndItsBlocksAllocateNothing) {
    testsupport::TemporaryDirectory dir;
    // The microphone's blocks, with a short one and a longer one that makes the staging grow.
    const std::uint32_t blocks[] = {4096, 4096, 100, 5000, 4096, 4096};
    std::uint32_t total = 0;
    for (std::uint32_t n : blocks) total += n;
    const PcmBuffer source = stereoRamp(total, 48000);
    for (auto type : {CommonFormat::float32, CommonFormat::int16}) {
        SCOPED_TRACE(static_cast<int>(type));
        const auto path = dir / "recording.caf";
        {
            auto file = AudioFile::createForWriting(path, *AudioFormat::make(type, 48000, 2, true));
            std::uint32_t offset = 0;
            for (std::size_t i = 0; i < std::size(blocks); ++i) {
                PcmBuffer block(source.format(), blocks[i]);
                std::vector<float> samples(blocks[i]);
                for (std::uint32_t c = 0; c < 2; ++c) {
                    source.copyChannel(c, samples.data(), blocks[i], offset);
                    block.assignChannel(c, samples.data(), blocks[i]);
                }
                block.setFrameLength(blocks[i]);
                allocationcount::Scope counting;
                file.write(block);
                if (i == std::size(blocks) - 1) {
                    EXPECT_EQ(counting.count(), 0u) << "a block no longer than the ones before";
                }
                offset += blocks[i];
            }
        }
        auto file = AudioFile::openForReading(path);
        ASSERT_EQ(file.length(), total);
        PcmBuffer back(file.processingFormat(), total);
        file.read(back);
        for (std::uint32_t c = 0; c < 2; ++c) {
            std::vector<float> expected(total), got(total);
            source.copyChannel(c, expected.data(), total);
            back.copyChannel(c, got.data(), total);
            EXPECT_EQ(got, expected) << "channel " << c;
        }
    }
}

TEST(AudioFile, ReadsIntoIntegerAndInterleavedBuffers) {
    testsupport::TemporaryDirectory dir;
    {
        auto file = AudioFile::createForWriting(dir / "x.wav", *AudioFormat::make(CommonFormat::int16, 8000, 2, true));
        file.write(stereoRamp(10, 8000));
    }  // the destructor finishes the file
    auto file = AudioFile::openForReading(dir / "x.wav");
    PcmBuffer samples(*AudioFormat::make(CommonFormat::int16, 8000, 2, true), 16);
    file.read(samples, 4);
    ASSERT_EQ(samples.frameLength(), 4u);
    const std::int16_t* s = samples.int16ChannelData(0);
    // Frames 0..3 of (i/64, -i/64) in 16 bits: 512 per step.
    EXPECT_EQ(std::vector<std::int16_t>(s, s + 8), (std::vector<std::int16_t>{0, 0, 512, -512, 1024, -1024, 1536, -1536}));
}

TEST(AudioFile, FailuresNameTheFile) {
    testsupport::TemporaryDirectory dir;
    try {
        AudioFile::openForReading(dir / "missing.wav");
        FAIL();
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.domain(), "AudioFile");
        EXPECT_EQ(error.path(), dir / "missing.wav");
        EXPECT_NE(error.description().find("missing.wav"), std::string::npos) << error.description();
    }
    EXPECT_THROW(AudioFile::openForReading(dir.write("text.wav", "not audio at all, just some words")),
                 platform::SystemError);
    EXPECT_THROW(AudioFile::createForWriting(dir / "x.ogg", *AudioFormat::standard(16000, 1)), platform::SystemError);

    auto file = AudioFile::createForWriting(dir / "mono.wav", *AudioFormat::standard(16000, 1));
    EXPECT_THROW(file.write(stereoRamp(4, 16000)), platform::SystemError);
    file.close();
    PcmBuffer mono(*AudioFormat::standard(16000, 1), 4);
    EXPECT_THROW(file.write(mono), platform::SystemError);
}
