#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/FileAudioInput.h"
#include "support/TemporaryDirectory.h"

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;
using platform::desktop::FileAudioInput;

TEST(FileAudioInput, PlaysTheWholeFileInBuffers) {
    testsupport::TemporaryDirectory folder;
    auto path = folder / "speech.wav";
    {
        auto file = AudioFile::createForWriting(path, *AudioFormat::standard(16000, 1));
        PcmBuffer buffer(*AudioFormat::standard(16000, 1), 10000);
        for (std::uint32_t i = 0; i < 10000; ++i) buffer.floatChannelData(0)[i] = float(i % 100) / 100;
        buffer.setFrameLength(10000);
        file.write(buffer);
        file.close();
    }
    FileAudioInput input(path, 0);
    ASSERT_EQ(input.inputFormat(), AudioFormat::standard(16000, 1));
    std::vector<float> samples;
    std::vector<std::uint32_t> sizes;
    input.start(4096, [&](const PcmBuffer& buffer) {
        sizes.push_back(buffer.frameLength());
        samples.insert(samples.end(), buffer.floatChannelData(0), buffer.floatChannelData(0) + buffer.frameLength());
    });
    for (int i = 0; i < 500 && !input.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    input.stop();
    ASSERT_TRUE(input.finished());
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{4096, 4096, 1808}));
    ASSERT_EQ(samples.size(), 10000u);
    EXPECT_NEAR(samples[150], 0.5f, 1e-6);

    EXPECT_FALSE(FileAudioInput(folder / "missing.wav").inputFormat());
    EXPECT_THROW(FileAudioInput(folder / "missing.wav").start(4096, [](const PcmBuffer&) {}), std::exception);
}
