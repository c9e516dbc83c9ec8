#include "support/desktop/FakeAudioInput.h"

#include "platform/sys/Error.h"

namespace testsupport {

void FakeAudioInput::start(std::uint32_t bufferFrames, BufferHandler handler) {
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
