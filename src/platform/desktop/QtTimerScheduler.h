#pragma once

#include "platform/desktop/TimerScheduler.h"

namespace platform::desktop {

// Single-shot Qt timers on the calling thread's event loop.
class QtTimerScheduler : public TimerScheduler {
public:
    std::unique_ptr<ScheduledTimer> schedule(std::chrono::milliseconds delay, std::function<void()> action) override;
};

}  // namespace platform::desktop
