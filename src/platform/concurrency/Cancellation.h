#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

#include "platform/sys/Error.h"

namespace platform::concurrency {

// Thrown by any blocking call that gave up because its stop token was triggered.
class CancellationError : public platform::Error {
public:
    CancellationError() : Error("The operation was cancelled.") {}
};

// Throws CancellationError when a stop was requested.
void throwIfCancelled(const std::stop_token& stop);

// Blocks for the duration, or until a stop is requested: then throws CancellationError.
void sleepFor(std::chrono::nanoseconds duration, std::stop_token stop);

// A sleep that code with waits takes as a parameter, so tests can record waits instead of waiting.
using SleepFunction = std::function<void(std::chrono::nanoseconds, std::stop_token)>;

}  // namespace platform::concurrency
