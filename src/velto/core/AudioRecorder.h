#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/audio/PcmBuffer.h"
#include "platform/desktop/AudioInput.h"
#include "platform/sys/Error.h"
#include "velto/core/SerialWorker.h"

namespace velto {

// Records the microphone into a temporary CAF file in the device's own format
// while reporting each buffer's level and handing each buffer on. The
// operations run on the main thread; the input's blocking calls (asking the
// sound server, starting the stream) run on a thread of the recorder's own
// while start() waits. onLevel and onBuffer run on the capture thread and
// must not block.
class AudioRecorder {
public:
    class RecorderError : public platform::Error {
    public:
        enum class Kind { engineFailed, microphoneDenied, alreadyRecording, noActiveRecording, soundServerNotAnswering, soundServerNotRunning };
        static RecorderError engineFailed(const std::exception& underlying);
        static RecorderError microphoneDenied();
        static RecorderError soundServerNotAnswering();
        static RecorderError soundServerNotRunning();
        // Why a recording cannot start with this access (anything but granted).
        static RecorderError notGranted(platform::desktop::MicrophoneAccess access);
        static RecorderError alreadyRecording();
        static RecorderError noActiveRecording();
        Kind kind() const { return kind_; }

    private:
        RecorderError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
        Kind kind_;
    };

    static constexpr std::uint32_t tapBufferFrames = 4096;

    // Recordings go into the temporary folder unless another is given.
    explicit AudioRecorder(platform::desktop::AudioInput& input, std::optional<std::filesystem::path> folder = std::nullopt);
    // Waits for a start under way (bounded by the input's own deadlines) and
    // stops whatever it started.
    ~AudioRecorder();

    // Those set when start() succeeds serve that whole recording.
    std::function<void(float)> onLevel;
    std::function<void(const platform::audio::PcmBuffer&)> onBuffer;

    bool isRecording() const { return isRecording_; }
    // start() is waiting for the input.
    bool isStarting() const { return startingURL_.has_value(); }
    const std::optional<std::filesystem::path>& currentURL() const { return currentURL_; }

    // The new recording file ("velto-<UUID>.caf", readable by the user only).
    // Throws RecorderError; alreadyRecording also while another start waits.
    QCoro::Task<std::filesystem::path> start();
    // The finished file, now the caller's. Throws RecorderError.
    std::filesystem::path stop();
    // Deletes the file; a failure is not the caller's concern.
    static void cleanup(const std::filesystem::path& url);
    QCoro::Task<platform::desktop::MicrophoneAccess> requestPermission();

    // The buffer's loudness from -50 dBFS (0) to 0 dBFS (1), from its first channel.
    static float computeLevel(const platform::audio::PcmBuffer& buffer);

    struct Recording;

private:
    platform::desktop::AudioInput& input_;
    std::filesystem::path folder_;
    std::shared_ptr<Recording> currentFile_;
    std::optional<std::filesystem::path> currentURL_;
    bool isRecording_ = false;
    // The file of the start under way.
    std::optional<std::filesystem::path> startingURL_;
    SerialWorker worker_;  // last: its calls use the input
};

}  // namespace velto
