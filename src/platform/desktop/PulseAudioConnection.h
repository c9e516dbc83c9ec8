#pragma once

#include <chrono>
#include <functional>

#include "platform/desktop/PulseAudioServer.h"

struct pa_mainloop;
struct pa_context;

namespace platform::desktop {

// A client connection to the sound server on a main loop of its own, driven by
// whichever single thread holds it at the time. Never starts a server.
class PulseAudioConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // timedOut: a server took the connection but did not answer in time.
    // notRunning: no server took it.
    enum class Outcome { done, failed, timedOut, notRunning };

    PulseAudioConnection();
    ~PulseAudioConnection();
    PulseAudioConnection(const PulseAudioConnection&) = delete;
    PulseAudioConnection& operator=(const PulseAudioConnection&) = delete;

    Outcome connect(Deadline deadline);
    // Runs the loop until done() holds, a failure, a lost connection or the
    // deadline.
    Outcome runUntil(const std::function<bool()>& done, Deadline deadline);

    pa_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

private:
    Outcome failure() const;

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// What a failed connection or question says of the server: a refused
// connection (the socket is missing or nobody listens on it) means that none
// runs, and so does one cut off: a server killed while a client connects
// takes the connection and drops it unanswered. The library's own timeout
// means that one does not answer; anything else came from a server that
// answered.
PulseAudioSourceReading::Server serverAfterFailure(pa_context* context);

}  // namespace platform::desktop
