#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <memory>

#include "velto/core/kit/Animator.h"

namespace velto {

// The heights of a row of level bars as a view draws them: they move
// linearly to new heights while the view animates, and jump there
// otherwise. A member of the view it redraws.
template <std::size_t N>
class BarHeights {
public:
    using Heights = std::array<double, N>;

    explicit BarHeights(const Heights& initial) : shown_(initial) {}
    BarHeights(const BarHeights&) = delete;
    BarHeights& operator=(const BarHeights&) = delete;

    double operator[](std::size_t index) const { return shown_[index]; }
    const Heights& shown() const { return shown_; }

    void moveTo(const Heights& target, bool animated, const Animator& animator, const AnimationTiming& timing, QWidget* view) {
        if (!animated) {
            motion_.reset();
            shown_ = target;
            view->update();
            return;
        }
        const Heights from = shown_;
        QPointer<QWidget> guard(view);
        // The motion dies with this object, so `this` outlives every frame.
        motion_ = animator.animate(
            0, 1, timing,
            [this, guard, from, target](double t) {
                if (!guard) return;
                for (std::size_t i = 0; i < N; ++i) shown_[i] = from[i] + (target[i] - from[i]) * t;
                guard->update();
            },
            [this] { motion_.reset(); });
    }

private:
    Heights shown_;
    std::unique_ptr<Animation> motion_;
};

}  // namespace velto
