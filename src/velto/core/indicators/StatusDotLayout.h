#pragma once

#include <chrono>

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The small status dot of the corner HUD and the floating pill: red while
// recording and blinking down to 40 % opacity, grey otherwise, always with
// a red glow.
struct StatusDotLayout {
    static constexpr double diameter = 6;
    static constexpr double glowOpacity = 0.6, glowRadius = 3;
    static constexpr double blinkOpacity = 0.4;
    static constexpr AnimationTiming blink = AnimationTiming::easeInOut(std::chrono::milliseconds(750)).repeatingForever();

    static constexpr Rgba color(OverlayPhase phase, Rgba live) {
        return OverlayChrome::phaseColor(phase, live, OverlayChrome::standardGrey);
    }
    // At a point of the blink (0 full, 1 faintest).
    static double opacity(double blink) { return 1 + (blinkOpacity - 1) * blink; }
};

}  // namespace velto
