#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/ScreenProviding.h"

namespace velto {

// What every floating indicator panel shares: its fades and the rule that
// keeps it inside a screen's visible frame. Coordinates y up.
struct OverlayChrome {
    static constexpr AnimationTiming fadeIn = AnimationTiming::linear(std::chrono::milliseconds(180));
    static constexpr AnimationTiming fadeOut = AnimationTiming::linear(std::chrono::milliseconds(140));
    static constexpr double screenInset = 8;
    // The desktop's standard grey, of dots at rest.
    static constexpr Rgba standardGrey{0.557, 0.557, 0.576, 1};
    // A look's colour for the phase: its own while recording and
    // transcribing, the standard grey while hidden.
    static constexpr Rgba phaseColor(OverlayPhase phase, Rgba recording, Rgba transcribing) {
        return phase == OverlayPhase::recording ? recording : phase == OverlayPhase::transcribing ? transcribing : standardGrey;
    }

    // A microphone level that is not a finite non-negative number counts as
    // silence, so no smoothed value stays poisoned until the next recording.
    static float usableLevel(float level);
    // A usable level times a look's gain, at most 1.
    static float scaledLevel(float level, float gain);

    // One line of a look that shows the newest words: nothing while hidden,
    // `transcribing` while transcribing, else the partial text or, before
    // any, `silent`.
    static std::string liveLine(OverlayPhase phase, const std::string& partialText, const char* silent, const char* transcribing);

    // Seconds since 2001-01-01 00:00 UTC: the time of the frame timelines.
    static constexpr std::chrono::seconds referenceDate{978307200};
    static double timelineSeconds(std::chrono::system_clock::time_point time);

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
