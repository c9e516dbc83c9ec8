#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

#include "platform/audio/PcmBuffer.h"
#include "velto/core/AsyncStream.h"

namespace velto {

// Recognition of the microphone while the key is held. A session resolves
// exactly once: whichever of its final result, its error, endAudio() and
// cancel() comes first acts, and later ones do nothing.
class LiveSession {
public:
    virtual ~LiveSession() = default;

    // The whole transcript recognised so far, again after every change; ends
    // when the session has its outcome or is cancelled.
    virtual std::shared_ptr<AsyncStream<std::string>> partials() = 0;
    // Called on the audio thread for every captured buffer, in order; never
    // fails and never blocks for long. The buffer may be reused afterwards.
    virtual void append(const platform::audio::PcmBuffer& buffer) = 0;
    // Declares the audio complete and waits for the final transcript.
    virtual QCoro::Task<std::string> endAudio() = 0;
    // Abandons the session: partials end, a waiting endAudio() returns the
    // empty text and a later one returns without waiting. Never fails.
    virtual QCoro::Task<> cancel() = 0;
};

}  // namespace velto
