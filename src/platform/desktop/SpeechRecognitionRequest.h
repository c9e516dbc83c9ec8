#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/audio/PcmBuffer.h"

namespace platform::desktop {

// Recognition of a finished audio file.
struct SpeechURLRecognitionRequest {
    std::filesystem::path url;
    bool requiresOnDeviceRecognition = false;
    bool shouldReportPartialResults = true;
};

// Recognition of audio handed over buffer by buffer while it is captured.
// append() and endAudio() may be called from any thread (append from the
// audio thread: it copies the buffer and returns); the recognizer takes the
// audio from its own thread.
class SpeechAudioBufferRecognitionRequest {
public:
    bool requiresOnDeviceRecognition = false;
    bool shouldReportPartialResults = true;

    // Buffers after endAudio() are dropped, and so are empty ones.
    void append(const platform::audio::PcmBuffer& buffer);
    void endAudio();

    struct Audio {
        std::vector<platform::audio::PcmBuffer> buffers;  // in the order they were appended
        bool ended = false;                               // no buffer follows these
    };
    // Waits until there is audio or its end, or until stop is requested (then
    // whatever there is, possibly nothing).
    Audio takeAudio(std::stop_token stop);

private:
    std::mutex mutex_;
    std::condition_variable_any available_;
    std::deque<platform::audio::PcmBuffer> buffers_;
    bool ended_ = false;
};

}  // namespace platform::desktop
