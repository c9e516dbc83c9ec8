#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop/PulseAudioServer.h"

namespace platform::desktop {

// Follows the sound server's default source (the microphone) by the server's
// own events, over one connection held while the monitor lives, so no new
// connection is made while nothing changes. When the server goes away the
// monitor connects anew at once, says what it finds (no server running) and
// tries again every `retry` until a server is back. A server that keeps the
// connection but stops answering (stopped or hung) says nothing on its own,
// so the source is asked again every `deadline`, and an answer still missing
// at the next turn is reported as a server not answering; a new connection's
// first answer gets a whole `deadline` from when the server takes it. Never
// starts a server. Made on a thread with a Qt event loop, where `changed` runs
// after each change of the answer.
class PulseAudioSourceMonitor {
public:
    static constexpr std::chrono::milliseconds standardRetry{1500};
    static constexpr std::chrono::milliseconds standardDeadline{1500};

    // Waits for the first answer up to `firstAnswer`, so a new monitor already
    // knows the source (the one-shot query's own wait).
    explicit PulseAudioSourceMonitor(std::function<void()> changed, std::chrono::milliseconds retry = standardRetry,
                                     std::chrono::milliseconds firstAnswer = std::chrono::milliseconds(1500),
                                     std::chrono::milliseconds deadline = standardDeadline);
    ~PulseAudioSourceMonitor();
    PulseAudioSourceMonitor(const PulseAudioSourceMonitor&) = delete;
    PulseAudioSourceMonitor& operator=(const PulseAudioSourceMonitor&) = delete;

    // What was last heard; nothing before the first answer (or its deadline).
    // Safe from any thread.
    std::optional<PulseAudioSourceReading> reading() const;

    struct Connection;  // the server side, on the monitor's own thread

private:
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform::desktop
