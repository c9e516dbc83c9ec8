#include "velto/core/AudioRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>

#include "korvane/shared/FiniteAudio.h"
#include "platform/audio/AudioFile.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/sys/StandardPaths.h"
#include "platform/sys/Uuid.h"
#include "velto/core/SoundServerTexts.h"

namespace velto {

using platform::audio::AudioFile;
using platform::audio::CommonFormat;
using platform::audio::PcmBuffer;
using platform::log::OsLogType;

namespace {

void log(OsLogType type, const std::string& message) { platform::desktop::logDesktop(type, "AudioRecorder", message); }

// Speech stays private: the file exists with mode 0600 before any audio goes in,
// and an existing file (or a link planted in its place) is never reused.
void createPrivateFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw platform::SystemError::fromErrno(errno, "create the recording file", path);
    ::fchmod(fd, 0600);
    ::close(fd);
}

// The buffer with every NaN, infinite or far too large sample made silence;
// nothing when all are usable, which is the rule, so the copy is only made for
// a faulty device.
std::optional<PcmBuffer> silencingUnusable(const PcmBuffer& buffer) {
    if (buffer.format().commonFormat != CommonFormat::float32) return std::nullopt;
    const std::size_t samples = std::size_t(buffer.frameLength()) * buffer.format().stride();
    const std::uint32_t planes = buffer.format().planeCount();
    auto faulty = [&](std::uint32_t plane) { return korvane::firstUnusableSample({buffer.floatChannelData(plane), samples}).has_value(); };
    std::uint32_t first = 0;
    while (first < planes && !faulty(first)) ++first;
    if (first == planes) return std::nullopt;
    PcmBuffer silenced = buffer;
    for (std::uint32_t plane = first; plane < planes; ++plane) korvane::silenceUnusableSamples({silenced.floatChannelData(plane), samples});
    return silenced;
}

}  // namespace

// The file being written, shared with the capture thread's block.
struct AudioRecorder::Recording {
    explicit Recording(AudioFile file) : file(std::move(file)) {}
    AudioFile file;
    std::atomic<std::uint64_t> failedWrites{0};
    std::atomic<bool> silencedNonFinite{false};
};

namespace {

// Opens the file and starts the input into it; on the recorder's worker.
std::shared_ptr<AudioRecorder::Recording> beginRecording(platform::desktop::AudioInput& input, const std::filesystem::path& url,
                                                         std::function<void(float)> level,
                                                         std::function<void(const PcmBuffer&)> forward) {
    using Recording = AudioRecorder::Recording;
    using platform::desktop::SoundServerUnreachable;
    std::optional<platform::audio::AudioFormat> format;
    try {
        format = input.inputFormat();
    } catch (const SoundServerUnreachable& error) {
        throw AudioRecorder::RecorderError::notGranted(error.access());
    }
    std::shared_ptr<Recording> recording;
    try {
        if (!format) throw platform::SystemError("AudioRecorder", ENODEV, "No audio input device is available.");
        createPrivateFile(url);
        recording = std::make_shared<Recording>(AudioFile::createForWriting(url, *format));
    } catch (const std::exception& error) {
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        throw AudioRecorder::RecorderError::engineFailed(error);
    }

    auto block = [recording, level = std::move(level), forward = std::move(forward), url](const PcmBuffer& delivered) {
        // The recognizers refuse NaN, infinite and far too large samples, so a
        // faulty device's are recorded as silence; reported once per recording.
        std::optional<PcmBuffer> silenced = silencingUnusable(delivered);
        if (silenced && !recording->silencedNonFinite.exchange(true))
            log(OsLogType::error,
                "The microphone delivered samples that are not finite numbers or far beyond full scale; they are recorded as silence");
        const PcmBuffer& buffer = silenced ? *silenced : delivered;
        try {
            recording->file.write(buffer);
        } catch (const std::exception& error) {
            // Reported once per recording: the file misses audio from here on.
            if (recording->failedWrites++ == 0)
                log(OsLogType::error, "Writing the recording " + url.string() + " failed: " + platform::describe(error));
        }
        if (level) level(AudioRecorder::computeLevel(buffer));
        if (forward) forward(buffer);
    };
    try {
        input.start(AudioRecorder::tapBufferFrames, block);
    } catch (const std::exception& error) {
        // Nobody gets this file's name, so nobody else could remove it.
        recording.reset();
        std::error_code ignored;
        std::filesystem::remove(url, ignored);
        if (auto* unreachable = dynamic_cast<const SoundServerUnreachable*>(&error))
            throw AudioRecorder::RecorderError::notGranted(unreachable->access());
        throw AudioRecorder::RecorderError::engineFailed(error);
    }
    return recording;
}

}  // namespace

AudioRecorder::RecorderError AudioRecorder::RecorderError::engineFailed(const std::exception& underlying) {
    return {Kind::engineFailed, "The audio input failed to start: " + platform::describe(underlying)};
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::microphoneDenied() {
    return {Kind::microphoneDenied,
            "No microphone is available. Connect one or choose an input in your sound settings; Ravik records from the default PulseAudio/PipeWire source."};
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::soundServerNotAnswering() {
    return {Kind::soundServerNotAnswering, soundServerNotAnsweringText};
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::soundServerNotRunning() {
    return {Kind::soundServerNotRunning, soundServerNotRunningText};
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::notGranted(platform::desktop::MicrophoneAccess access) {
    if (access == platform::desktop::MicrophoneAccess::serverNotRunning) return soundServerNotRunning();
    if (access == platform::desktop::MicrophoneAccess::serverNotAnswering) return soundServerNotAnswering();
    return microphoneDenied();
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::alreadyRecording() {
    return {Kind::alreadyRecording, "AudioRecorder.start() was called while already recording."};
}

AudioRecorder::RecorderError AudioRecorder::RecorderError::noActiveRecording() {
    return {Kind::noActiveRecording, "AudioRecorder.stop() was called without an active recording."};
}

AudioRecorder::AudioRecorder(platform::desktop::AudioInput& input, std::optional<std::filesystem::path> folder)
    : input_(input), folder_(folder ? std::move(*folder) : platform::sys::temporaryDirectory()) {}

AudioRecorder::~AudioRecorder() {
    worker_.shutDown();
    // A start that was under way may have left the input running into a file
    // that nobody will get.
    if (isRecording_ || startingURL_) input_.stop();
    if (startingURL_) cleanup(*startingURL_);
}

QCoro::Task<platform::desktop::MicrophoneAccess> AudioRecorder::requestPermission() {
    auto asking = worker_.run([&input = input_] { return input.requestAccess(); });
    co_return co_await std::move(asking);
}

QCoro::Task<std::filesystem::path> AudioRecorder::start() {
    if (isRecording_ || startingURL_) throw RecorderError::alreadyRecording();
    const std::filesystem::path url = folder_ / ("velto-" + platform::sys::Uuid::random().string() + ".caf");
    startingURL_ = url;
    std::shared_ptr<Recording> recording;
    try {
        auto asking = requestPermission();
        if (auto access = co_await std::move(asking); access != platform::desktop::MicrophoneAccess::granted)
            throw RecorderError::notGranted(access);
        auto starting = worker_.run([&input = input_, url, level = onLevel, forward = onBuffer] {
            return beginRecording(input, url, level, forward);
        });
        recording = co_await std::move(starting);
    } catch (const SerialWorker::Gone&) {
        throw;  // the recorder went meanwhile; nothing of it is left to touch
    } catch (...) {
        startingURL_.reset();
        throw;
    }
    startingURL_.reset();
    currentFile_ = std::move(recording);
    currentURL_ = url;
    isRecording_ = true;
    co_return url;
}

std::filesystem::path AudioRecorder::stop() {
    if (!isRecording_ || !currentURL_) throw RecorderError::noActiveRecording();
    std::filesystem::path url = *currentURL_;
    input_.stop();
    if (auto failed = currentFile_->failedWrites.load())
        log(OsLogType::error, "The recording " + url.string() + " lost " + std::to_string(failed) + " buffers it could not write");
    try {
        currentFile_->file.close();
    } catch (const std::exception& error) {
        log(OsLogType::error, "Finishing the recording " + url.string() + " failed: " + platform::describe(error));
    }
    currentFile_.reset();
    currentURL_.reset();
    isRecording_ = false;
    return url;
}

void AudioRecorder::cleanup(const std::filesystem::path& url) {
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

float AudioRecorder::computeLevel(const PcmBuffer& buffer) {
    const std::uint32_t frames = buffer.frameLength();
    if (buffer.format().commonFormat != CommonFormat::float32 || frames == 0) return 0;
    const float* samples = buffer.floatChannelData(0);
    if (!samples) return 0;
    const std::uint32_t stride = buffer.format().stride();
    float sum = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        float sample = samples[std::size_t(i) * stride];
        sum += sample * sample;
    }
    float rms = std::sqrt(sum / float(frames));
    float db = 20 * std::log10(std::max(rms, 0.00001f));
    float level = std::min((db + 50) / 50, 1.0f);
    return (level < 0 || std::isnan(level)) ? 0 : level;
}

}  // namespace velto
