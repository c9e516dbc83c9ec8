#pragma once

#include <exception>
#include <mutex>
#include <optional>

#include "platform/concurrency/Channel.h"

namespace korvane {

// Turns the progress of long transcriptions into a stream of fractions 0 ... 1. A session starts
// with 0.0, carries every reported value and ends with 1.0 (finished) or with the error (failed);
// every caller that asks during one session gets the same stream. Thread-safe.
class ProgressEmitter {
public:
    using Stream = platform::concurrency::Channel<double>;

    ProgressEmitter() = default;
    ProgressEmitter(const ProgressEmitter&) = delete;
    ProgressEmitter& operator=(const ProgressEmitter&) = delete;

    // The open session's stream, opening a session (and pushing 0.0) when none is open.
    Stream ensureSession();
    // Pushes the value, limited to 0 ... 1, while a session is open; otherwise nothing.
    void report(double progress);
    // Pushes 1.0 and ends the stream normally; nothing when no session is open.
    void finishSession();
    // Ends the stream with the error (no 1.0) and returns to idle, open session or not.
    void failSession(std::exception_ptr error);

private:
    std::mutex mutex_;
    std::optional<Stream> stream_;  // both ends of the session's stream
    bool isActive_ = false;
};

}  // namespace korvane
