#include <gtest/gtest.h>

#include "support/desktop/ManualTimerScheduler.h"
#include "velto/core/kit/Animator.h"

using namespace std::chrono_literals;
using testsupport::ManualTimerScheduler;
using velto::AnimationCurve;
using velto::AnimationTiming;
using velto::Animator;

namespace {

struct Fixture {
    ManualTimerScheduler timers;
    Animator animator{timers, timers.monotonicClock()};
    std::vector<double> values;
    int completions = 0;

    std::unique_ptr<velto::Animation> run(double from, double to, AnimationTiming timing) {
        return animator.animate(
            from, to, timing, [this](double v) { values.push_back(v); }, [this] { ++completions; });
    }
};

}  // namespace

TEST(Animator, Curves) {
    struct Case {
        AnimationCurve curve;
        double time, value;
    } cases[] = {
        {AnimationCurve::linear, 0.25, 0.25},      {AnimationCurve::easeOut, 0, 0},       {AnimationCurve::easeOut, 1, 1},
        {AnimationCurve::easeOut, 0.5, 0.6846},    {AnimationCurve::easeInOut, 0.5, 0.5}, {AnimationCurve::easeInOut, 0.25, 0.1291},
        {AnimationCurve::easeInOut, 0.75, 0.8709}, {AnimationCurve::easeOut, -1, 0},      {AnimationCurve::linear, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(velto::curveValue(c.curve, c.time), c.value, 1e-4);
    }
}

TEST(Animator, RunsFramesAlongTheCurveAndEndsExactlyOnTheTarget) {
    Fixture f;
    auto animation = f.run(0, 10, AnimationTiming::easeOut(140ms));
    EXPECT_EQ(f.values, std::vector<double>{0}) << "the start value at once";
    f.timers.advance(70ms);
    EXPECT_NEAR(f.values.back(), Animator::valueAt(0, 10, AnimationTiming::easeOut(140ms), 64ms), 1e-9) << "last frame at 64 ms";
    EXPECT_EQ(f.timers.requestedDelays().back(), Animator::frameInterval);
    f.timers.advance(100ms);
    EXPECT_EQ(f.values.back(), 10);
    EXPECT_EQ(f.completions, 1);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Animator, DroppingTheAnimationStopsItWithoutCompletion) {
    Fixture f;
    auto animation = f.run(1, 0, AnimationTiming::linear(100ms));
    f.timers.advance(32ms);
    animation.reset();
    const auto frames = f.values.size();
    f.timers.advance(200ms);
    EXPECT_EQ(f.values.size(), frames);
    EXPECT_EQ(f.completions, 0);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Animator, AnimationDroppedByItsOwnFrameStopsThere) {
    Fixture f;
    std::unique_ptr<velto::Animation> animation;
    animation = f.animator.animate(0, 1, AnimationTiming::linear(100ms), [&](double v) {
        if (v > 0) animation.reset();
    });
    f.timers.advance(100ms);
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Animator, ForeverWithAutoReverseGoesBackAndForth) {
    const auto timing = AnimationTiming::easeInOut(750ms).repeatingForever();
    EXPECT_EQ(Animator::valueAt(1, 0.4, timing, 750ms), 0.4);
    EXPECT_NEAR(Animator::valueAt(1, 0.4, timing, 1125ms), 0.7, 1e-9) << "half way back";
    EXPECT_EQ(Animator::valueAt(1, 0.4, timing, 1500ms), 1);
    EXPECT_DOUBLE_EQ(Animator::valueAt(0, 1, AnimationTiming::linear(100ms).repeatingForever(false), 150ms), 0.5)
        << "restarts without reversing";

    Fixture f;
    auto animation = f.run(1, 0.4, timing);
    f.timers.advance(10s);
    EXPECT_EQ(f.completions, 0);
    EXPECT_EQ(f.timers.pendingCount(), 1u) << "still running";
    animation.reset();
    EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Animator, ZeroDurationJumpsAndCompletesOnTheNextTurn) {
    Fixture f;
    auto animation = f.run(0, 5, AnimationTiming::linear(0ms));
    EXPECT_EQ(f.values.back(), 5);
    EXPECT_EQ(f.completions, 0) << "never inside animate()";
    f.timers.advance(0ms);
    EXPECT_EQ(f.completions, 1);
}
