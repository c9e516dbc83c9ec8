#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform::desktop {
class TimerScheduler;
}

namespace velto {

enum class AnimationCurve { linear, easeOut, easeInOut };

// How an animation runs. A repeating animation never completes; with
// `autoreverses` every other leg runs back from `to` to `from`.
struct AnimationTiming {
    std::chrono::milliseconds duration{0};
    AnimationCurve curve = AnimationCurve::linear;
    bool repeatsForever = false;
    bool autoreverses = false;

    static constexpr AnimationTiming linear(std::chrono::milliseconds duration) { return {duration, AnimationCurve::linear}; }
    static constexpr AnimationTiming easeOut(std::chrono::milliseconds duration) { return {duration, AnimationCurve::easeOut}; }
    static constexpr AnimationTiming easeInOut(std::chrono::milliseconds duration) { return {duration, AnimationCurve::easeInOut}; }
    constexpr AnimationTiming repeatingForever(bool reversing = true) const { return {duration, curve, true, reversing}; }
};

// The share of the change reached at a share of the time (both 0...1): the
// cubic timing curves linear, ease-out (0, 0, 0.58, 1) and ease-in-out
// (0.42, 0, 0.58, 1).
double curveValue(AnimationCurve curve, double time);

// A running animation; dropping it stops the animation where it stands,
// without its completion.
class Animation {
public:
    virtual ~Animation() = default;
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
MonotonicClock steadyClock();

// Runs value animations in frames on a TimerScheduler, timed by a monotonic
// clock, so tests drive them with a manual scheduler and no sleeping. Cheap
// to copy; every copy uses the same scheduler, which must outlive the
// animations. Main thread only.
//
//   fade_ = animator.animate(0, 1, AnimationTiming::easeOut(180ms),
//                            [panel](double v) { panel->setWindowOpacity(v); });
class Animator {
public:
    static constexpr std::chrono::milliseconds frameInterval{16};

    explicit Animator(platform::desktop::TimerScheduler& timers, MonotonicClock clock = steadyClock());

    // Calls `apply` with `from` at once, then once a frame with the value on
    // the curve, and with exactly `to` at the end, followed by `completion`.
    // A duration of zero applies `to` at once. The completion never runs
    // inside animate() and never after the animation was dropped.
    [[nodiscard]] std::unique_ptr<Animation> animate(double from, double to, AnimationTiming timing, std::function<void(double)> apply,
                                                     std::function<void()> completion = {}) const;

    // The value `elapsed` after the start.
    static double valueAt(double from, double to, const AnimationTiming& timing, std::chrono::nanoseconds elapsed);

    platform::desktop::TimerScheduler& timers() const { return *timers_; }
    const MonotonicClock& clock() const { return clock_; }

private:
    platform::desktop::TimerScheduler* timers_;
    MonotonicClock clock_;
};

}  // namespace velto
