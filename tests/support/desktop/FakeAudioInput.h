#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/AudioInput.h"

namespace testsupport {

// A microphone the test plays: deliver() runs the capture handler at once, on
// the calling thread, as the capture thread would. The recorder asks it from
// a thread of its own; hold() keeps that thread in requestAccess() (a sound
// server that is slow to answer) until letGo().
class FakeAudioInput : public platform::desktop::AudioInput {
public:
    bool granted = true;
    // Where the sound server cannot be asked, and why: serverNotAnswering (no
    // answer before its deadline) or serverNotRunning.
    enum class Stage { never, onAccess, onStart };
    Stage soundServerFails = Stage::never;
    platform::desktop::MicrophoneAccess soundServerFailure = platform::desktop::MicrophoneAccess::serverNotAnswering;
    std::optional<platform::audio::AudioFormat> format = platform::audio::AudioFormat::standard(48000, 1);
    std::optional<std::string> startFailure;  // start() throws this text

    int starts = 0;
    int stops = 0;
    std::uint32_t requestedFrames = 0;

    platform::desktop::MicrophoneAccess requestAccess() override;
    std::optional<platform::audio::AudioFormat> inputFormat() override { return format; }
    void start(std::uint32_t bufferFrames, BufferHandler handler) override;
    void stop() override;

    bool isCapturing() const { return static_cast<bool>(handler_); }
    // False when not capturing.
    bool deliver(const platform::audio::PcmBuffer& buffer);

    void hold();
    void letGo();
    bool isHolding() const;
    // A request is held now.
    bool isAsked() const;

private:
    BufferHandler handler_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    int asked_ = 0;
};

}  // namespace testsupport
