#include "velto/core/kit/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/desktop/TimerScheduler.h"

namespace velto {

namespace {

// The y of a cubic Bezier timing curve through (0, 0), (x1, y1), (x2, y2),
// (1, 1) at the given x.
double cubicTiming(double x1, double y1, double x2, double y2, double x) {
    auto coordinate = [](double a, double b, double s) {
        const double inverse = 1 - s;
        return 3 * inverse * inverse * s * a + 3 * inverse * s * s * b + s * s * s;
    };
    // x(s) rises monotonically for control x in 0...1: bisect for s.
    double low = 0, high = 1, s = x;
    for (int i = 0; i < 60; ++i) {
        const double value = coordinate(x1, x2, s);
        if (std::abs(value - x) < 1e-12) break;
        (value < x ? low : high) = s;
        s = (low + high) / 2;
    }
    return coordinate(y1, y2, s);
}

struct AnimationState {
    platform::desktop::TimerScheduler* timers;
    MonotonicClock clock;
    double from, to;
    AnimationTiming timing;
    std::function<void(double)> apply;
    std::function<void()> completion;
    std::chrono::steady_clock::time_point start;
    std::unique_ptr<platform::desktop::ScheduledTimer> timer = nullptr;
    bool stopped = false;
};

void scheduleFrame(const std::shared_ptr<AnimationState>& state, std::chrono::milliseconds delay);

void frame(const std::weak_ptr<AnimationState>& weak) {
    auto state = weak.lock();  // kept alive while `apply` may drop the animation
    if (!state || state->stopped) return;
    const auto elapsed = state->clock() - state->start;
    const bool finished = !state->timing.repeatsForever && elapsed >= state->timing.duration;
    state->apply(finished ? state->to : Animator::valueAt(state->from, state->to, state->timing, elapsed));
    if (state->stopped) return;
    if (!finished) {
        scheduleFrame(state, Animator::frameInterval);
        return;
    }
    state->stopped = true;
    auto completion = std::move(state->completion);
    if (completion) completion();
}

void scheduleFrame(const std::shared_ptr<AnimationState>& state, std::chrono::milliseconds delay) {
    std::weak_ptr<AnimationState> weak = state;
    state->timer = state->timers->schedule(delay, [weak] { frame(weak); });
}

class RunningAnimation : public Animation {
public:
    explicit RunningAnimation(std::shared_ptr<AnimationState> state) : state_(std::move(state)) {}
    ~RunningAnimation() override {
        state_->stopped = true;
        state_->timer.reset();
    }

private:
    std::shared_ptr<AnimationState> state_;
};

}  // namespace

double curveValue(AnimationCurve curve, double time) {
    const double t = std::clamp(time, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::linear:
            return t;
        case AnimationCurve::easeOut:
            return cubicTiming(0, 0, 0.58, 1, t);
        case AnimationCurve::easeInOut:
            return cubicTiming(0.42, 0, 0.58, 1, t);
    }
    return t;
}

MonotonicClock steadyClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

Animator::Animator(platform::desktop::TimerScheduler& timers, MonotonicClock clock) : timers_(&timers), clock_(std::move(clock)) {}

std::unique_ptr<Animation> Animator::animate(double from, double to, AnimationTiming timing, std::function<void(double)> apply,
                                             std::function<void()> completion) const {
    auto state = std::make_shared<AnimationState>(AnimationState{.timers = timers_,
                                                                 .clock = clock_,
                                                                 .from = from,
                                                                 .to = to,
                                                                 .timing = timing,
                                                                 .apply = std::move(apply),
                                                                 .completion = std::move(completion),
                                                                 .start = clock_()});
    const bool instant = timing.duration.count() <= 0;
    state->apply(instant ? to : from);
    // An instant animation still completes on the next turn, like any other.
    scheduleFrame(state, instant ? std::chrono::milliseconds(0) : frameInterval);
    return std::make_unique<RunningAnimation>(std::move(state));
}

double Animator::valueAt(double from, double to, const AnimationTiming& timing, std::chrono::nanoseconds elapsed) {
    const double duration = std::chrono::duration<double>(timing.duration).count();
    const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
    if (duration <= 0) return to;
    double legs = seconds / duration;
    if (!timing.repeatsForever && legs >= 1) return to;
    const double leg = std::floor(legs);
    double share = legs - leg;
    if (timing.repeatsForever && timing.autoreverses && std::fmod(leg, 2) == 1) share = 1 - share;
    return from + (to - from) * curveValue(timing.curve, share);
}

}  // namespace velto
