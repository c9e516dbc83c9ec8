#include "support/desktop/FakeAudioInput.h"

#include "platform/sys/Error.h"

namespace testsupport {

platform::desktop::MicrophoneAccess FakeAudioInput::requestAccess() {
    using platform::desktop::MicrophoneAccess;
    std::unique_lock lock(mutex_);
    ++asked_;
    released_.wait(lock, [this] { return !holding_; });
    --asked_;
    if (soundServerFails == Stage::onAccess) return soundServerFailure;
    return granted ? MicrophoneAccess::granted : MicrophoneAccess::unavailable;
}

void FakeAudioInput::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakeAudioInput::letGo() {
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

bool FakeAudioInput::isHolding() const {
    std::lock_guard lock(mutex_);
    return holding_;
}

bool FakeAudioInput::isAsked() const {
    std::lock_guard lock(mutex_);
    return asked_ > 0;
}

void FakeAudioInput::start(std::uint32_t bufferFrames, BufferHandler handler) {
    if (soundServerFails == Stage::onStart) throw platform::desktop::SoundServerUnreachable(soundServerFailure);
    if (startFailure) throw platform::SystemError("FakeAudioInput", 1, *startFailure);
    ++starts;
    requestedFrames = bufferFrames;
    handler_ = std::move(handler);
}

void FakeAudioInput::stop() {
    ++stops;
    handler_ = nullptr;
}

bool FakeAudioInput::deliver(const platform::audio::PcmBuffer& buffer) {
    if (!handler_) return false;
    handler_(buffer);
    return true;
}

}  // namespace testsupport
