#pragma once

#include "platform/sys/Error.h"

namespace platform::desktop {

// What the sound server says of the microphone. A server that takes the
// connection but does not answer before the deadline (stopped or hung) says
// neither: nothing is known of the microphone then.
enum class MicrophoneAccess { granted, unavailable, serverNotAnswering };

// The sound server took the connection but did not answer before the deadline.
class SoundServerNotAnswering : public platform::Error {
public:
    SoundServerNotAnswering() : Error("The sound server is not answering.") {}
};

}  // namespace platform::desktop
