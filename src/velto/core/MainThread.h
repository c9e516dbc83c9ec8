#pragma once

#include <functional>

namespace velto {

// Starts the work as a new task on the main thread's event loop: always
// queued, never run inline, also when called on the main thread.
void startOnMainThread(std::function<void()> work);

}  // namespace velto
