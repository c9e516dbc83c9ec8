#pragma once

namespace velto {

// What the user reads when the sound server takes the connection but does not
// answer (stopped or hung): nothing is known of the microphone then, and a
// restart of the server is what helps.
inline constexpr const char* soundServerNotAnsweringText =
    "The sound server is not answering. Restart it: systemctl --user restart pipewire pipewire-pulse (or, with PulseAudio, "
    "systemctl --user restart pulseaudio), then try again.";

}  // namespace velto
