#pragma once

#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

namespace testsupport {

// A sound server's socket that takes connections and never says a word, as a
// stalled server does: clients wait for its answer until their own deadline.
// PULSE_SERVER points this process at it while it lives.
class UnansweringSoundServer {
public:
    UnansweringSoundServer();
    ~UnansweringSoundServer();
    UnansweringSoundServer(const UnansweringSoundServer&) = delete;
    UnansweringSoundServer& operator=(const UnansweringSoundServer&) = delete;

    // Whether the socket listens.
    bool listening() const { return socket_ >= 0; }

private:
    TemporaryDirectory directory_{"ravik-silent-pulse"};
    ScopedEnvironment environment_;
    int socket_ = -1;
};

}  // namespace testsupport
