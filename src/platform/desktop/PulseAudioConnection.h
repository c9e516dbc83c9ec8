#pragma once

#include <chrono>
#include <functional>

struct pa_mainloop;
struct pa_context;

namespace platform::desktop {

// A client connection to the sound server on a main loop of its own, driven by
// whichever single thread holds it at the time. Never starts a server.
class PulseAudioConnection {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // timedOut: a server took the connection but did not answer in time.
    enum class Outcome { done, failed, timedOut };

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
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace platform::desktop
