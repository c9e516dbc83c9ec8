#include "platform/desktop/SpeechRecognitionRequest.h"

#include <iterator>

namespace platform::desktop {

void SpeechAudioBufferRecognitionRequest::append(const platform::audio::PcmBuffer& buffer) {
    if (buffer.frameLength() == 0) return;
    // Copied before taking the lock, so the consumer never waits on an allocation.
    platform::audio::PcmBuffer copy(buffer);
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        buffers_.push_back(std::move(copy));
    }
    available_.notify_one();
}

void SpeechAudioBufferRecognitionRequest::endAudio() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    available_.notify_all();
}

SpeechAudioBufferRecognitionRequest::Audio SpeechAudioBufferRecognitionRequest::takeAudio(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    available_.wait(lock, stop, [this] { return !buffers_.empty() || ended_; });
    Audio audio;
    audio.buffers.assign(std::make_move_iterator(buffers_.begin()), std::make_move_iterator(buffers_.end()));
    buffers_.clear();
    audio.ended = ended_;
    return audio;
}

}  // namespace platform::desktop
