#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <vector>

#include "AudioFixtures.h"
#include "korvane/shared/AudioConverter.h"
#include "korvane/shared/AudioSampleSource.h"
#include "korvane/shared/AudioSourceFactory.h"
#include "platform/audio/PcmConverter.h"
#include "support/CapturingLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using korvane::ArrayAudioSampleSource;
using korvane::AudioSampleSource;
using korvane::AudioSourceError;
using korvane::AudioSourceFactory;
using korvane::DiskBackedAudioSampleSource;
using platform::audio::PcmConverter;
namespace fx = audiofixtures;

namespace {

std::filesystem::path writeRaw(const std::filesystem::path& path, const std::vector<float>& samples, std::size_t extraBytes = 0) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    for (std::size_t i = 0; i < extraBytes; ++i) out.put('\x7f');
    return path;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
    return files;
}

std::string failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AudioSourceError& error) {
        return error.description();
    }
    return "no error";
}

}  // namespace

TEST(AudioSampleSource, BothSourcesCopyTheSameWindows) {
    testsupport::TemporaryDirectory dir;
    std::vector<float> samples(100);
    for (int i = 0; i < 100; ++i) samples[i] = static_cast<float>(i);
    const ArrayAudioSampleSource array(samples);
    const DiskBackedAudioSampleSource disk(DiskBackedAudioSampleSource::MappedData::read(writeRaw(dir / "s.raw", samples)),
                                           dir / "s.raw");
    struct Case {
        std::int64_t offset, count;
        std::vector<float> expected;  // of a 10-element destination pre-filled with -1
    };
    // `zeros` zeros, then samples first ... first + n - 1, then untouched elements.
    auto run = [](int zeros, int first, int n) {
        std::vector<float> v(10, -1.0f);
        std::fill_n(v.begin(), zeros, 0.0f);
        for (int i = 0; i < n; ++i) v[zeros + i] = static_cast<float>(first + i);
        return v;
    };
    const Case cases[] = {
        {-5, 10, run(5, 0, 5)},   // silence before the start, then samples from 0
        {-20, 10, run(10, 0, 0)},  // wholly before the start
        {95, 10, run(0, 95, 5)},   // the last five; the rest is left alone
        {100, 10, run(0, 0, 0)},
        {40, 0, run(0, 0, 0)},
        {-5, 0, run(0, 0, 0)},
        {40, -3, run(0, 0, 0)},
        {3, 4, run(0, 3, 4)},
    };
    for (const AudioSampleSource* source : {static_cast<const AudioSampleSource*>(&array), static_cast<const AudioSampleSource*>(&disk)}) {
        EXPECT_EQ(source->sampleCount(), 100);
        for (const auto& c : cases) {
            std::vector<float> destination(10, -1.0f);
            source->copySamples(destination.data(), c.offset, c.count);
            EXPECT_EQ(destination, c.expected) << c.offset << "," << c.count;
        }
    }
    std::vector<float> untouched(4, -1.0f);
    ArrayAudioSampleSource({}).copySamples(untouched.data(), -2, 4);  // an empty source writes nothing
    EXPECT_EQ(untouched, std::vector<float>(4, -1.0f));
}

TEST(AudioSampleSource, ADiskBackedSourceReadsAgainWhatItLetGoOf) {
    testsupport::TemporaryDirectory dir;
    const std::vector<float> samples = fx::noise(20000, 7);
    const auto path = writeRaw(dir / "n.raw", samples);
    const DiskBackedAudioSampleSource source(DiskBackedAudioSampleSource::MappedData::read(path), path);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int64_t offset : {0, 5000, 1234, 0}) {
            std::vector<float> window(9000);
            source.copySamples(window.data(), offset, 9000);
            ASSERT_TRUE(std::equal(window.begin(), window.end(), samples.begin() + offset)) << offset;
        }
    }
}

TEST(AudioSampleSource, ATruncatedLastSampleIsNotCountedAndCleanupIsQuiet) {
    testsupport::TemporaryDirectory dir;
    const auto path = writeRaw(dir / "t.raw", {1.0f, 2.0f}, 3);
    DiskBackedAudioSampleSource source(DiskBackedAudioSampleSource::MappedData::read(path), path);
    EXPECT_EQ(source.mappedData()->size(), 11u);
    EXPECT_EQ(source.sampleCount(), 2);
    EXPECT_EQ(source.floatStride(), 4);
    const DiskBackedAudioSampleSource copy = source;  // shares the file and the mapping
    source.cleanup();
    EXPECT_FALSE(std::filesystem::exists(path));
    copy.cleanup();
    std::vector<float> out(2);
    copy.copySamples(out.data(), 0, 2);  // the mapping outlives the file
    EXPECT_EQ(out, (std::vector<float>{1.0f, 2.0f}));

    const auto empty = writeRaw(dir / "e.raw", {});
    EXPECT_EQ(DiskBackedAudioSampleSource(DiskBackedAudioSampleSource::MappedData::read(empty), empty).sampleCount(), 0);
}

TEST(AudioSourceFactory, StreamsAFileIntoATemporaryFileWithoutAName) {
    testsupport::TemporaryDirectory input, temporary;
    testsupport::ScopedEnvironment env;
    env.set("TMPDIR", temporary.path().string());
    const auto left = fx::sine(440, 44100, 441000), right = fx::noise(441000, 9, 0.2f);
    fx::writeFile(input / "ten-seconds.wav", {left, right}, 44100);

    testsupport::CapturingLog log;
    auto [source, loadDuration] = AudioSourceFactory().makeDiskBackedSource(input / "ten-seconds.wav", 16000);
    EXPECT_GE(loadDuration, 0.0);
    EXPECT_EQ(source.sampleCount(), 160000);
    EXPECT_EQ(source.mappedData()->size(), 640000u);
    EXPECT_TRUE(source.fileURL().empty());
    EXPECT_TRUE(filesIn(temporary.path()).empty());
    // The name the file is made under where it cannot be made without one.
    EXPECT_EQ(AudioSourceFactory::makeTemporaryURL().parent_path(), temporary.path());
    EXPECT_TRUE(std::regex_match(AudioSourceFactory::makeTemporaryURL().filename().string(),
                                 std::regex("korvane-streaming-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.raw")));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Streaming conversion 44100.0Hz×2ch → 16000.0Hz×1ch",
                                                        "Streaming audio temp file size=640000 bytes",
                                                        "Streaming audio total samples=160000"}));

    // The same audio as the in-memory conversion, to rounding.
    const auto expected = korvane::AudioConverter().resampleAudioFile(input / "ten-seconds.wav");
    ASSERT_EQ(expected.size(), 160000u);
    std::vector<float> window(1000);
    for (std::int64_t offset : {0, 80000, 159000}) {
        source.copySamples(window.data(), offset, 1000);
        for (std::size_t i = 0; i < 1000; ++i) ASSERT_NEAR(window[i], expected[offset + i], 1e-5) << offset + i;
    }

    source.cleanup();
    source.cleanup();
}

// However the process ends (here SIGKILL, amid a conversion), the system takes the temporary file
// back: none is left in the temporary folder.
TEST(AudioSourceFactory, AConversionKilledMidwayLeavesNothingBehind) {
    testsupport::TemporaryDirectory input, temporary;
    testsupport::ScopedEnvironment env;
    env.set("TMPDIR", temporary.path().string());
    fx::writeFile(input / "long.wav", {fx::noise(30 * 48000, 5, 0.3f), fx::noise(30 * 48000, 6, 0.3f)}, 48000);

    // The child's descriptor of a file in the temporary folder that holds samples already.
    const auto writing = [&](pid_t child) {
        const std::filesystem::path descriptors = "/proc/" + std::to_string(child) + "/fd";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            const auto target = std::filesystem::read_symlink(entry.path(), error).string();
            struct stat status {};
            if (!error && target.starts_with(temporary.path().string() + "/") && ::stat(entry.path().c_str(), &status) == 0 &&
                status.st_size > 0)
                return true;
        }
        return false;
    };
    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;) AudioSourceFactory().makeDiskBackedSource(input / "long.wav", 16000);
            } catch (...) {
            }
            ::_exit(1);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!writing(child) && std::chrono::steady_clock::now() < deadline) ::usleep(200);
        const bool midway = writing(child);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(midway) << "the conversion was not seen writing";
        EXPECT_EQ(filesIn(temporary.path()), std::vector<std::filesystem::path>{});
    }
}

TEST(AudioSourceFactory, FailuresAreWrappedLoggedAndLeaveNoFile) {
    testsupport::TemporaryDirectory input, temporary;
    testsupport::ScopedEnvironment env;
    env.set("TMPDIR", temporary.path().string());
    AudioSourceFactory factory;

    {
        testsupport::CapturingLog log;
        const std::string text = failureOf([&] { factory.makeDiskBackedSource(input / "missing.wav", 16000); });
        const std::string prefix = "Processing failed: Streaming audio source creation failed: The audio file “";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
        ASSERT_EQ(log.stderrLines().size(), 1u);
        EXPECT_NE(log.stderrLines()[0].find("[ERROR] [Korvane.AudioSourceFactory] " + text.substr(19) + "\n"), std::string::npos);
    }

    fx::writeFile(input / "a.wav", {fx::noise(20000, 3)}, 48000);
    {
        testsupport::ScopedEnvironment nowhere;
        nowhere.set("TMPDIR", (temporary / "gone").string());
        const std::string text = failureOf([&] { factory.makeDiskBackedSource(input / "a.wav", 16000); });
        const std::string prefix = "Processing failed: Failed to create temporary audio buffer at " + (temporary / "gone").string() + "/korvane-streaming-";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
    }

    // A write that fails half way (the file size limit) leaves nothing.
    {
        testsupport::CapturingLog log;
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        const std::string text = failureOf([&] { factory.makeDiskBackedSource(input / "a.wav", 16000); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_NE(text.find("Processing failed: Streaming audio source creation failed: write"), std::string::npos) << text;
        EXPECT_TRUE(log.contains("Streaming conversion failed before file mapping: write"));
        EXPECT_TRUE(filesIn(temporary.path()).empty());
    }
}

// Whatever a converter hands out, the temporary file never holds more than the frames read at the
// converter's ratio of rates: a converter still holding an earlier stream's audio stops it.
TEST(AudioSourceFactory, OutputBeyondWhatWasReadStopsTheConversion) {
    testsupport::TemporaryDirectory dir;
    fx::writeFile(dir / "short.wav", {fx::noise(20, 3)}, 1000);
    auto file = platform::audio::AudioFile::openForReading(dir / "short.wav");
    auto converter = PcmConverter::make(file.processingFormat(), *platform::audio::AudioFormat::standard(16000, 1));
    ASSERT_TRUE(converter);
    const platform::audio::PcmBuffer earlier = fx::buffer({fx::noise(16384, 4)}, 1000);
    platform::audio::PcmBuffer taken(converter->outputFormat(), 1024);
    converter->convert(taken, [&](std::uint32_t) { return PcmConverter::Input{PcmConverter::InputStatus::haveData, &earlier}; });

    const auto output = dir / "output.raw";
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string text = failureOf([&] { AudioSourceFactory().streamConvert(file, *converter, fd); });
    ::close(fd);
    EXPECT_EQ(text, "Processing failed: Audio conversion failed: The conversion produced more samples than its input allows.");
    EXPECT_EQ(std::filesystem::file_size(output), 0u);
}

TEST(AudioSourceFactory, ErrorTexts) {
    EXPECT_EQ(AudioSourceError::processingFailed("x").description(), "Processing failed: x");
    EXPECT_EQ(AudioSourceError::processingFailed("x").message(), "x");
    EXPECT_EQ(AudioSourceError::failedToAllocateBuffer("Input", 16384).description(),
              "Processing failed: Failed to allocate input buffer (16384 frames)");
    EXPECT_EQ(AudioSourceError::failedToAllocateBuffer("Output", 5945).message(), "Failed to allocate output buffer (5945 frames)");
}
