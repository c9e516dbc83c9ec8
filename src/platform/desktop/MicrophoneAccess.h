#pragma once

#include "platform/sys/Error.h"

namespace platform::desktop {

// What the sound server says of the microphone. A server that does not run
// (its socket is missing or refuses the connection), or that takes the
// connection but does not answer before the deadline (stopped or hung), says
// neither: nothing is known of the microphone then.
enum class MicrophoneAccess { granted, unavailable, serverNotAnswering, serverNotRunning };

// The sound server could not be asked: it does not run, or it took the
// connection but did not answer before the deadline.
class SoundServerUnreachable : public platform::Error {
public:
    // serverNotRunning or serverNotAnswering.
    explicit SoundServerUnreachable(MicrophoneAccess access)
        : Error(access == MicrophoneAccess::serverNotRunning ? "The sound server is not running." : "The sound server is not answering."),
          access_(access) {}
    MicrophoneAccess access() const { return access_; }

private:
    MicrophoneAccess access_;
};

}  // namespace platform::desktop
