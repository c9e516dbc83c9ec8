#pragma once

#include <functional>

#include "velto/core/WallClock.h"
#include "velto/core/kit/Animator.h"

namespace platform::desktop {
class ApplicationInstance;
class Pasteboard;
class TimerScheduler;
class UserDefaults;
}  // namespace platform::desktop

namespace velto {

class AlertPresenting;
class ScreenProviding;

// What the menu-bar controller and its popover stand on besides the three
// shared objects. Every service outlives the controller.
struct MenuBarServices {
    platform::desktop::UserDefaults& defaults;            // the stored engine choice
    AlertPresenting& alerts;                              // the restart question
    platform::desktop::Pasteboard& pasteboard;            // Copy
    platform::desktop::TimerScheduler& timers;            // icon frames and the pulse
    const ScreenProviding& screens;                       // placing the popover
    platform::desktop::ApplicationInstance& application;  // restart and quit
    MonotonicClock monotonicClock = steadyClock();        // the pulse
    WallClock wallClock = systemWallClock();              // ages of transcripts
    // Whether translucent windows show as such; without it the popover's
    // rounded corners are cut out of the window instead.
    std::function<bool()> compositing = [] { return true; };
};

}  // namespace velto
