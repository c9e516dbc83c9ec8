#pragma once

#include "platform/desktop/MicrophoneAccess.h"

namespace velto {

// What the user reads when the sound server could not be asked of the
// microphone: nothing is known of the microphone then, and starting the
// server, or restarting the one that does not answer (stopped or hung), is
// what helps.
inline constexpr const char* soundServerNotRunningText =
    "The sound server is not running. Start it: systemctl --user start pipewire pipewire-pulse (or, with PulseAudio, "
    "systemctl --user start pulseaudio), then try again.";
inline constexpr const char* soundServerNotAnsweringText =
    "The sound server is not answering. Restart it: systemctl --user restart pipewire pipewire-pulse (or, with PulseAudio, "
    "systemctl --user restart pulseaudio), then try again.";

// The text for a reading that could not ask the server; none when it answered.
inline const char* soundServerTrouble(platform::desktop::MicrophoneAccess access) {
    if (access == platform::desktop::MicrophoneAccess::serverNotRunning) return soundServerNotRunningText;
    if (access == platform::desktop::MicrophoneAccess::serverNotAnswering) return soundServerNotAnsweringText;
    return nullptr;
}

}  // namespace velto
