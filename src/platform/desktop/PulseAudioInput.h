#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/desktop/AudioInput.h"

namespace platform::desktop {

// The default PulseAudio source (also served by PipeWire), read on a thread of
// its own. Never starts a sound server.
class PulseAudioInput : public AudioInput {
public:
    PulseAudioInput();
    ~PulseAudioInput() override;

    MicrophoneAccess requestAccess() override;
    std::optional<platform::audio::AudioFormat> inputFormat() override;
    void start(std::uint32_t bufferFrames, BufferHandler handler) override;
    void stop() override;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace platform::desktop
