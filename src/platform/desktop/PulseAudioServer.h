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
// when the server has no source; or that no server runs (its socket is
// missing, refuses the connection or cuts it), or that one took the connection
// and said nothing before the deadline, when nothing is known.
struct PulseAudioSourceReading {
    enum class Server { answered, notRunning, notAnswering };
    std::optional<PulseAudioSource> source;
    Server server = Server::answered;

    MicrophoneAccess access() const {
        if (server == Server::notRunning) return MicrophoneAccess::serverNotRunning;
        if (server == Server::notAnswering) return MicrophoneAccess::serverNotAnswering;
        return source ? MicrophoneAccess::granted : MicrophoneAccess::unavailable;
    }
    bool operator==(const PulseAudioSourceReading&) const = default;
};

// The server's default source (the microphone) and its own format, asked on a
// connection of its own within the timeout. Never starts a server.
PulseAudioSourceReading defaultPulseAudioSource(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

}  // namespace platform::desktop
