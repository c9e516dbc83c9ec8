#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/desktop/MicrophoneAccess.h"

namespace platform::desktop {

// The microphone: buffers of 32-bit float samples, one plane per channel, at
// the device's own rate and channel count, delivered on a capture thread.
// requestAccess(), inputFormat() and start() may wait for the sound server up
// to its deadlines, so callers keep them off the main thread; one caller at a
// time, and stop() only once start() has returned. inputFormat() and start()
// throw SoundServerUnreachable when no server runs, or when it takes the
// connection but does not answer in time.
class AudioInput {
public:
    using BufferHandler = std::function<void(const platform::audio::PcmBuffer&)>;

    virtual ~AudioInput() = default;

    // Whether the application may record (with PulseAudio: whether the server has a source).
    virtual MicrophoneAccess requestAccess() = 0;
    // The format buffers will have; nothing when there is no input device.
    virtual std::optional<platform::audio::AudioFormat> inputFormat() = 0;
    // Starts capturing in buffers of up to bufferFrames frames; the handler runs
    // on the capture thread, one buffer at a time, and the buffer is only valid
    // during the call. Throws platform::Error when capturing cannot start.
    virtual void start(std::uint32_t bufferFrames, BufferHandler handler) = 0;
    // Stops capturing; once it returns the handler runs no more. Safe when stopped.
    virtual void stop() = 0;
};

}  // namespace platform::desktop
