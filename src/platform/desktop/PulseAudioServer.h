#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform::desktop {

struct PulseAudioSource {
    std::string name;
    unsigned sampleRate = 0;
    unsigned channels = 0;
    bool operator==(const PulseAudioSource&) const = default;
};

// The server's default source (the microphone) and its own format; nothing
// when no server answers within the timeout or it has no source. Never starts
// a server.
std::optional<PulseAudioSource> defaultPulseAudioSource(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

}  // namespace platform::desktop
