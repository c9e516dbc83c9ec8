#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

namespace testsupport {

// A PulseAudio server of the test's own, whose only source is the monitor of
// a null sink "quiet". Its runtime folder, socket and state are private, so it
// neither sees nor disturbs any other server on the machine; PULSE_SERVER
// points this process at it while it lives. It can be stopped and started
// again on the same socket.
class PrivateSoundServer {
public:
    static constexpr const char* program = "/usr/bin/pulseaudio";
    static bool installed();

    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // True once the server answers with its source.
    bool ready() const;
    void start();
    void stop();
    // Ends the process at once (SIGKILL), as a crash does: its socket stays
    // behind and refuses every connection until the server starts again.
    void kill();
    // Stops the process (SIGSTOP) and lets it go on (SIGCONT): a server that
    // keeps its clients' connections but answers nothing meanwhile.
    void pause();
    void resume();

    // pactl's output, or a failure of the current test.
    std::string pactl(const std::vector<std::string>& arguments) const;
    // The clients connected now, pactl's own query aside.
    int clientCount() const;

private:
    TemporaryDirectory directory_;
    ScopedEnvironment environment_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
