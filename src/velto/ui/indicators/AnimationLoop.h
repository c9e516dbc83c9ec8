#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "velto/core/kit/Animator.h"

namespace velto {

// A repeating animation (a pulse, a spinner, a frame timeline) that runs
// only while its view wants it, so a hidden indicator runs nothing. A member
// of the view it redraws.
class AnimationLoop {
public:
    // A timeline that only counts its frames: it repeats until dropped.
    static constexpr AnimationTiming frameTimeline = AnimationTiming::linear(std::chrono::seconds(1)).repeatingForever(false);

    // Starts the loop from its beginning when wanted and not running; stops
    // it and goes back to 0 when not wanted. Every frame sets the value and
    // calls `onFrame` (by default the view's update()).
    void run(bool wanted, const Animator& animator, const AnimationTiming& timing, QWidget* view, std::function<void()> onFrame = {}) {
        if (!wanted) {
            motion_.reset();
            value_ = 0;
            return;
        }
        if (motion_) return;
        QPointer<QWidget> guard(view);
        // The loop dies with this object, so `this` outlives every frame.
        motion_ = animator.animate(0, 1, timing, [this, guard, onFrame = std::move(onFrame)](double value) {
            if (!guard) return;
            value_ = value;
            onFrame ? onFrame() : guard->update();
        });
    }

    double value() const { return value_; }
    bool isRunning() const { return motion_ != nullptr; }

private:
    double value_ = 0;
    std::unique_ptr<Animation> motion_;
};

}  // namespace velto
