#pragma once

#include <functional>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

namespace testsupport {

// A sound server's socket with nobody behind it. A silent one takes
// connections and never says a word, as a stalled server does: clients wait
// for its answer until their own deadline. A refusing one is bound but not
// listened on, as the socket a killed server leaves behind: connecting fails
// at once. A missing one was never made, as where no server was started.
// PULSE_SERVER points this process at it while it lives.
class UnansweringSoundServer {
public:
    enum class Socket { silent, refusing, missing };

    explicit UnansweringSoundServer(Socket socket = Socket::silent);
    ~UnansweringSoundServer();
    UnansweringSoundServer(const UnansweringSoundServer&) = delete;
    UnansweringSoundServer& operator=(const UnansweringSoundServer&) = delete;

    // Whether the socket is as asked.
    bool ready() const { return ready_; }
    // Makes a refusing socket a silent one: a server that starts and is slow
    // to answer.
    bool listen();
    // Ends a silent server once a client has connected and asked its first
    // question, as a kill can: that client's connection is cut before any
    // answer, and the socket left behind refuses every later one. False when
    // no client asked.
    bool hangUp();

private:
    TemporaryDirectory directory_{"ravik-silent-pulse"};
    ScopedEnvironment environment_;
    std::string path_;
    int socket_ = -1;
    bool ready_ = false;
};

// Runs the body with PULSE_SERVER at a socket that refuses connections, then
// at one that is missing: no server runs either way.
void withoutSoundServer(const std::function<void()>& body);

}  // namespace testsupport
