#pragma once

#include <array>
#include <chrono>
#include <cstddef>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The sonic orb's measures, colours, rings and placement. View geometry is
// in logical points with the origin at the view's top-left corner.
struct SonicOrbLayout {
    static constexpr Size panelSize{56, 56};
    static constexpr double disc = 40;
    static constexpr double padding = 8;
    static constexpr double viewSide = disc + 2 * padding;
    // From the right and bottom edges of the pointer's screen's visible frame.
    static constexpr double edgeInset = 24;

    static constexpr Rgba surface{0.09, 0.098, 0.135, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr double surfaceOpacity = 0.92;
    static constexpr Rgba discBorder = Rgba::white(0.1);
    static constexpr double discBorderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 12, shadowOffsetY = 6;

    static constexpr double recordingScale = 1, restingScale = 0.9;
    static constexpr AnimationTiming phaseMotion = AnimationTiming::easeOut(std::chrono::milliseconds(200));
    static double scale(OverlayPhase phase) { return phase == OverlayPhase::recording ? recordingScale : restingScale; }
    static double opacity(OverlayPhase phase) { return phase == OverlayPhase::hidden ? 0 : 1; }

    // The pulse: an exponential moving average of the scaled level.
    static constexpr float levelGain = 1.5f, newWeight = 0.3f, oldWeight = 0.7f;
    static float smoothedPulse(float pulse, float level);

    // The rings redraw once a frame while shown; their time is seconds since
    // 2001-01-01 00:00 UTC.
    static constexpr std::chrono::seconds referenceDate = OverlayChrome::referenceDate;
    static double timelineSeconds(std::chrono::system_clock::time_point time) { return OverlayChrome::timelineSeconds(time); }

    struct Ring {
        Rgba color;
        double amplitude;  // points
        double frequency;  // waves per turn
        double direction;  // of the phase's advance, as a share of 1.2 turns a second
        // The phase at a time of the timeline.
        double phase(double seconds) const;
    };
    static constexpr std::array<Ring, 2> rings{{{Rgba::white(0.95), 3.5, 6, 1}, {violet.opacity(0.55), 2, 8, -0.9}}};
    static constexpr double turnsPerSecond = 1.2;
    static constexpr double baseRadius = 11;
    static constexpr double pulseBase = 0.5, pulseGain = 0.55;
    static constexpr std::size_t segments = 100;
    static constexpr double ringLineWidth = 1.5;

    // The ring's 101 points (the last equals the first) in a canvas of this
    // size, centred.
    static std::array<Point, segments + 1> ringPoints(Size canvas, float pulse, const Ring& ring, double seconds);

    // Bottom-left origin (y up) 24 points in from the right and bottom edges
    // of the visible frame; no clamp.
    static Point origin(const Rect& visibleFrame, Size panelSize);
};

}  // namespace velto
