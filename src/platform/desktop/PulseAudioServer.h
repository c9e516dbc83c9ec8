#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/desktop/MicrophoneAccess.h"

namespace platform::desktop {

struct PulseAudioSource {
    std::string name;
    unsigned sampleRate = 0;
    unsigned channels = 0;
    bool operator==(const PulseAudioSource&) const = default;
};

// What asking the server for its default source found: the source, or none
// when no server runs or it has no source; or that a server took the
// connection and said nothing before the deadline, when nothing is known.
struct PulseAudioSourceReading {
    std::optional<PulseAudioSource> source;
    bool serverNotAnswering = false;

    MicrophoneAccess access() const {
        if (serverNotAnswering) return MicrophoneAccess::serverNotAnswering;
        return source ? MicrophoneAccess::granted : MicrophoneAccess::unavailable;
    }
    bool operator==(const PulseAudioSourceReading&) const = default;
};

// The server's default source (the microphone) and its own format, asked on a
// connection of its own within the timeout. Never starts a server.
PulseAudioSourceReading defaultPulseAudioSource(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

}  // namespace platform::desktop
