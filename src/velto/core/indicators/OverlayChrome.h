#pragma once

#include <chrono>
#include <optional>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/ScreenProviding.h"

namespace velto {

// What every floating indicator panel shares: its fades and the rule that
// keeps it inside a screen's visible frame. Coordinates y up.
struct OverlayChrome {
    static constexpr AnimationTiming fadeIn = AnimationTiming::linear(std::chrono::milliseconds(180));
    static constexpr AnimationTiming fadeOut = AnimationTiming::linear(std::chrono::milliseconds(140));
    static constexpr double screenInset = 8;

    // The proposed bottom-left origin moved so that the panel lies `screenInset`
    // inside the visible frame of the screen holding `near` (or, without it,
    // the origin), else of the main screen; unchanged without screens. The
    // lower bound is applied first, so a panel too large for the frame sticks
    // out on the left or bottom.
    static Point clamp(Point origin, Size size, std::optional<Point> near, const ScreenProviding& screens);

    // The first screen holding the point, else the main screen.
    static std::optional<Screen> screenUnder(Point point, const ScreenProviding& screens);
};

}  // namespace velto
