#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/desktop/AudioInput.h"

namespace platform::desktop {

// Plays an audio file as if it were the microphone, for tests and demos: in
// real time at speed 1, faster or slower at other speeds, as fast as it can be
// read at speed 0. After the last buffer nothing more comes.
class FileAudioInput : public AudioInput {
public:
    explicit FileAudioInput(std::filesystem::path file, double speed = 1);
    ~FileAudioInput() override;

    MicrophoneAccess requestAccess() override { return MicrophoneAccess::granted; }
    std::optional<platform::audio::AudioFormat> inputFormat() override;
    // Throws platform::SystemError when the file cannot be read.
    void start(std::uint32_t bufferFrames, BufferHandler handler) override;
    void stop() override;

    // Whether the whole file has been delivered.
    bool finished() const { return finished_; }

private:
    std::filesystem::path file_;
    double speed_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace platform::desktop
