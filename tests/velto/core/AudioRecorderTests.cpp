#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <thread>

#include "platform/audio/AudioFile.h"
#include "platform/desktop/PulseAudioInput.h"
#include "support/CapturingLog.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakeAudioInput.h"
#include "support/desktop/PrivateSoundServer.h"
#include "support/desktop/UnansweringSoundServer.h"
#include "velto/core/AudioRecorder.h"

using platform::audio::AudioFile;
using platform::audio::AudioFormat;
using platform::audio::PcmBuffer;
using testsupport::FakeAudioInput;
using velto::AudioRecorder;
using Kind = AudioRecorder::RecorderError::Kind;

namespace {

// A buffer whose first channel holds a square wave of the amplitude and whose
// other channels hold full scale.
PcmBuffer square(float amplitude, std::uint32_t frames = 480, std::uint32_t channels = 1, double rate = 48000) {
    PcmBuffer buffer(*AudioFormat::standard(rate, channels), frames);
    for (std::uint32_t channel = 0; channel < channels; ++channel)
        for (std::uint32_t i = 0; i < frames; ++i) buffer.floatChannelData(channel)[i] = (i % 2 ? -1.0f : 1.0f) * (channel ? 1.0f : amplitude);
    buffer.setFrameLength(frames);
    return buffer;
}

Kind failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const AudioRecorder::RecorderError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no RecorderError";
    return Kind::engineFailed;
}

struct Fixture {
    testsupport::TemporaryDirectory folder;
    FakeAudioInput input;
    AudioRecorder recorder{input, folder.path()};

    // Waits for start() here; its error is rethrown outside the event loop,
    // which must not see it.
    std::filesystem::path start() {
        std::filesystem::path url;
        std::exception_ptr error;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                url = co_await recorder.start();
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
        return url;
    }
    std::size_t files() const { return std::distance(std::filesystem::directory_iterator(folder.path()), {}); }
};

std::size_t filesIn(const std::filesystem::path& folder) { return std::distance(std::filesystem::directory_iterator(folder), {}); }

}  // namespace

TEST(AudioRecorder, LevelFormula) {
    EXPECT_EQ(AudioRecorder::computeLevel(square(0)), 0.0f);
    EXPECT_EQ(AudioRecorder::computeLevel(square(1)), 1.0f);
    EXPECT_NEAR(AudioRecorder::computeLevel(square(std::pow(10.0f, -25.0f / 20))), 0.5f, 1e-5);
    EXPECT_EQ(AudioRecorder::computeLevel(square(std::pow(10.0f, -60.0f / 20))), 0.0f);
    EXPECT_NEAR(AudioRecorder::computeLevel(square(std::pow(10.0f, -25.0f / 20), 480, 2)), 0.5f, 1e-5) << "only the first channel counts";

    PcmBuffer empty(*AudioFormat::standard(48000, 1), 16);
    EXPECT_EQ(AudioRecorder::computeLevel(empty), 0.0f);
    PcmBuffer integers(*AudioFormat::make(platform::audio::CommonFormat::int16, 48000, 1, false), 16);
    integers.setFrameLength(16);
    EXPECT_EQ(AudioRecorder::computeLevel(integers), 0.0f) << "no float samples";
}

TEST(AudioRecorder, RecordsEveryBufferIntoAPrivateFile) {
    Fixture f;
    f.input.format = AudioFormat::standard(44100, 2);
    std::vector<float> levels;
    int forwarded = 0;
    f.recorder.onLevel = [&](float level) { levels.push_back(level); };
    f.recorder.onBuffer = [&](const PcmBuffer&) { ++forwarded; };
    auto url = f.start();

    EXPECT_EQ(url.parent_path(), f.folder.path());
    EXPECT_EQ(url.filename().string().rfind("velto-", 0), 0u);
    EXPECT_EQ(url.extension(), ".caf");
    struct stat info {};
    ASSERT_EQ(::stat(url.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(f.input.requestedFrames, 4096u);

    f.recorder.onBuffer = nullptr;  // too late for this recording
    EXPECT_EQ(failure([&] { f.start(); }), Kind::alreadyRecording);
    EXPECT_TRUE(f.input.deliver(square(1, 1000, 2, 44100)));
    EXPECT_TRUE(f.input.deliver(square(0, 500, 2, 44100)));
    EXPECT_EQ(f.recorder.stop(), url);
    EXPECT_FALSE(f.input.isCapturing());
    EXPECT_EQ(levels, (std::vector<float>{1, 0}));
    EXPECT_EQ(forwarded, 2);

    auto file = AudioFile::openForReading(url);
    EXPECT_EQ(file.length(), 1500);
    EXPECT_EQ(file.processingFormat().channelCount, 2u) << "the file keeps every channel";
    EXPECT_EQ(file.processingFormat().sampleRate, 44100);

    auto second = f.start();
    EXPECT_NE(second, url) << "each recording gets a new file";
    f.recorder.stop();
    AudioRecorder::cleanup(url);
    AudioRecorder::cleanup(url);
    EXPECT_FALSE(std::filesystem::exists(url));
}

TEST(AudioRecorder, StopWithoutRecording) {
    Fixture f;
    EXPECT_EQ(failure([&] { f.recorder.stop(); }), Kind::noActiveRecording);
    f.start();
    f.recorder.stop();
    EXPECT_EQ(failure([&] { f.recorder.stop(); }), Kind::noActiveRecording);
}

TEST(AudioRecorder, StartFailuresSayWhyAndLeaveNoFile) {
    using Stage = FakeAudioInput::Stage;
    using platform::desktop::MicrophoneAccess;
    const std::string notAnswering =
        "The sound server is not answering. Restart it: systemctl --user restart pipewire pipewire-pulse (or, with PulseAudio, "
        "systemctl --user restart pulseaudio), then try again.";
    const std::string notRunning =
        "The sound server is not running. Start it: systemctl --user start pipewire pipewire-pulse (or, with PulseAudio, "
        "systemctl --user start pulseaudio), then try again.";
    auto failing = [](Stage stage, MicrophoneAccess why) {
        return [stage, why](FakeAudioInput& input) {
            input.soundServerFails = stage;
            input.soundServerFailure = why;
        };
    };
    struct Case {
        const char* name;
        std::function<void(FakeAudioInput&)> arrange;
        Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"no source", [](FakeAudioInput& input) { input.granted = false; }, Kind::microphoneDenied,
         "No microphone is available. Connect one or choose an input in your sound settings; Ravik records from the default "
         "PulseAudio/PipeWire source."},
        {"the stream refused", [](FakeAudioInput& input) { input.startFailure = "Connection refused"; }, Kind::engineFailed,
         "The audio input failed to start: Connection refused"},
        {"no input device", [](FakeAudioInput& input) { input.format.reset(); }, Kind::engineFailed,
         "The audio input failed to start: No audio input device is available."},
        {"no answer to the access question", failing(Stage::onAccess, MicrophoneAccess::serverNotAnswering), Kind::soundServerNotAnswering,
         notAnswering},
        {"no answer when the stream starts", failing(Stage::onStart, MicrophoneAccess::serverNotAnswering), Kind::soundServerNotAnswering,
         notAnswering},
        {"no server for the access question", failing(Stage::onAccess, MicrophoneAccess::serverNotRunning), Kind::soundServerNotRunning,
         notRunning},
        {"no server when the stream starts", failing(Stage::onStart, MicrophoneAccess::serverNotRunning), Kind::soundServerNotRunning,
         notRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.arrange(f.input);
        try {
            f.start();
            ADD_FAILURE() << "started";
        } catch (const AudioRecorder::RecorderError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.description(), c.text);
        }
        EXPECT_EQ(f.input.starts, 0);
        EXPECT_FALSE(f.recorder.isRecording());
        EXPECT_EQ(f.files(), 0u);
    }
}

TEST(AudioRecorder, FailedWriteIsReported) {
    testsupport::CapturingLog log;
    Fixture f;
    int forwarded = 0;
    f.recorder.onBuffer = [&](const PcmBuffer&) { ++forwarded; };
    auto url = f.start();
    f.input.deliver(square(1, 100, 2));  // not the file's channel count: the write fails
    f.input.deliver(square(1, 100, 2));
    f.input.deliver(square(1, 100, 1));
    f.recorder.stop();
    EXPECT_EQ(forwarded, 3) << "the level and the listeners still get every buffer";
    EXPECT_TRUE(log.contains("Writing the recording " + url.string() + " failed"));
    EXPECT_TRUE(log.contains("lost 2 buffers"));
    EXPECT_EQ(AudioFile::openForReading(url).length(), 100);
}

TEST(AudioRecorder, UnusableMicrophoneSamplesAreRecordedAsSilenceAndReportedOnce) {
    testsupport::CapturingLog log;
    Fixture f;
    f.input.format = AudioFormat::standard(48000, 2);
    std::vector<float> forwarded;
    std::vector<float> levels;
    f.recorder.onLevel = [&](float level) { levels.push_back(level); };
    f.recorder.onBuffer = [&](const PcmBuffer& buffer) {
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            forwarded.insert(forwarded.end(), buffer.floatChannelData(channel), buffer.floatChannelData(channel) + buffer.frameLength());
    };
    auto url = f.start();
    const float faults[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e38f};
    for (float fault : faults) {
        auto buffer = square(0.5f, 4, 2);
        buffer.floatChannelData(0)[1] = fault;
        buffer.floatChannelData(1)[3] = fault;
        f.input.deliver(buffer);
    }
    f.input.deliver(square(0.5f, 4, 2));
    f.recorder.stop();

    // Channel 0 then channel 1 of each buffer; the bad samples became 0.
    const std::vector<float> clean = {0.5f, -0.5f, 0.5f, -0.5f, 1, -1, 1, -1};
    std::vector<float> silenced = clean;
    silenced[1] = 0;
    silenced[7] = 0;
    std::vector<float> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), silenced.begin(), silenced.end());
    expected.insert(expected.end(), clean.begin(), clean.end());
    EXPECT_EQ(forwarded, expected);
    for (float level : levels) EXPECT_TRUE(std::isfinite(level));

    auto file = AudioFile::openForReading(url);
    PcmBuffer recorded(file.processingFormat(), 20);
    file.read(recorded);
    ASSERT_EQ(recorded.frameLength(), 20u);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        for (std::uint32_t i = 0; i < 20; ++i) EXPECT_LE(std::fabs(recorded.floatChannelData(channel)[i]), 1.0f) << channel << " " << i;

    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("not finite numbers") != std::string::npos; }), 1);
}

TEST(AudioRecorder, AStartAgainstASilentSoundServerLeavesTheEventLoopFreeAndSaysTheServerDoesNotAnswer) {
    testsupport::UnansweringSoundServer server;
    ASSERT_TRUE(server.ready());
    testsupport::TemporaryDirectory folder;
    platform::desktop::PulseAudioInput input;
    AudioRecorder recorder(input, folder.path());

    std::optional<Kind> failed;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await recorder.start();
        } catch (const AudioRecorder::RecorderError& error) {
            failed = error.kind();
        }
    };
    const auto begun = std::chrono::steady_clock::now();
    auto starting = body();
    EXPECT_FALSE(starting.isReady()) << "the caller's event loop is free at once";
    bool loopRanMeanwhile = false;
    QTimer::singleShot(0, [&] { loopRanMeanwhile = recorder.isStarting(); });
    QCoro::waitFor(std::move(starting));
    EXPECT_TRUE(loopRanMeanwhile);
    EXPECT_EQ(failed, Kind::soundServerNotAnswering) << "not a missing microphone";
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1)) << "the error waits for the server's deadline";
    EXPECT_FALSE(recorder.isStarting());
    EXPECT_EQ(filesIn(folder.path()), 0u);
}

TEST(AudioRecorder, AStartWithNoSoundServerRunningSaysSoAtOnce) {
    testsupport::withoutSoundServer([] {
        testsupport::TemporaryDirectory folder;
        platform::desktop::PulseAudioInput input;
        AudioRecorder recorder(input, folder.path());
        std::optional<Kind> failed;
        const auto begun = std::chrono::steady_clock::now();
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await recorder.start();
            } catch (const AudioRecorder::RecorderError& error) {
                failed = error.kind();
            }
        }());
        EXPECT_EQ(failed, Kind::soundServerNotRunning) << "not a missing microphone";
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1)) << "nothing to wait for";
        EXPECT_EQ(filesIn(folder.path()), 0u);
    });
}

TEST(AudioRecorder, AStoppedSoundServerIsReportedAsSuchAndRecordsAgainOnceItAnswers) {
    if (!testsupport::PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    testsupport::PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    testsupport::TemporaryDirectory folder;
    platform::desktop::PulseAudioInput input;
    AudioRecorder recorder(input, folder.path());
    auto start = [&recorder]() -> std::optional<Kind> {
        std::optional<Kind> failed;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await recorder.start();
            } catch (const AudioRecorder::RecorderError& error) {
                failed = error.kind();
            }
        }());
        return failed;
    };

    server.pause();
    EXPECT_EQ(start(), Kind::soundServerNotAnswering);
    EXPECT_EQ(filesIn(folder.path()), 0u);
    server.resume();
    EXPECT_EQ(start(), std::nullopt);
    ASSERT_TRUE(recorder.isRecording());
    AudioRecorder::cleanup(recorder.stop());

    server.kill();  // its socket stays behind
    EXPECT_EQ(start(), Kind::soundServerNotRunning);
    EXPECT_EQ(filesIn(folder.path()), 0u);
    server.start();
    ASSERT_TRUE(server.ready());
    EXPECT_EQ(start(), std::nullopt);
    ASSERT_TRUE(recorder.isRecording());
    AudioRecorder::cleanup(recorder.stop());
}

TEST(AudioRecorder, ARecorderGoneWhileItsStartWaitsLeavesNothingRunning) {
    testsupport::TemporaryDirectory folder;
    FakeAudioInput input;
    auto recorder = std::make_unique<AudioRecorder>(input, folder.path());
    input.hold();
    std::exception_ptr error;
    bool ended = false;
    auto body = [&, started = recorder->start()]() mutable -> QCoro::Task<> {
        try {
            co_await std::move(started);
        } catch (...) {
            error = std::current_exception();
        }
        ended = true;
    };
    auto starting = body();
    QDeadlineTimer deadline(10000);
    while (!input.isAsked() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(input.isAsked());

    std::thread answer([&input] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        input.letGo();
    });
    recorder.reset();  // waits for the question under way
    answer.join();
    while (!ended && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(ended);
    EXPECT_THROW(std::rethrow_exception(error), velto::SerialWorker::Gone);
    EXPECT_EQ(input.starts, 0) << "the stream was never started";
    EXPECT_FALSE(input.isCapturing());
    EXPECT_EQ(filesIn(folder.path()), 0u);
}
