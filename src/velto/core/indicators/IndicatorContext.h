#pragma once

#include <functional>
#include <optional>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/WallClock.h"
#include "velto/core/kit/Animator.h"

namespace platform::desktop {
class TimerScheduler;
class UserDefaults;
}  // namespace platform::desktop

namespace velto {

class ScreenProviding;

// What every look of the recording indicator is built with: the presenter
// factory hands the same context to each look it makes. The services must
// outlive every look; copying the context shares them.
//
// A look keeps its context, owns its state object and, from its first show,
// one OverlayPanel (ui/indicators) holding its view:
//   - `timers`: elapsed-time ticks and anything else delayed (a repeat
//     reschedules itself; the action holds the look by QPointer);
//   - `animator`: fades, pulses, bar motion and frame timelines, on `timers`;
//   - `clock`: start times, elapsed times and the timelines' dates;
//   - `screens`: screens, main screen and the pointer, y up;
//   - `compositing`: whether window opacity shows on this desktop; without a
//     compositor the panel's fades are instant;
//   - `defaults`: the stored choices a look reads (the engine in use);
//   - `caretAnchor`: where the user types, y up, or nothing when unknown.
//     The application gives AXCaretLocator::boundedQuery(GhostLayout::
//     caretQueryLimit): it is asked five times a second, and a hung
//     application must not hold up the main thread for long.
struct IndicatorContext {
    platform::desktop::TimerScheduler& timers;
    Animator animator;
    WallClock clock;
    const ScreenProviding& screens;
    std::function<bool()> compositing;
    const platform::desktop::UserDefaults& defaults;
    std::function<std::optional<Point>()> caretAnchor;
};

}  // namespace velto
