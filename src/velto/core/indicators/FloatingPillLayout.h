#pragma once

#include <array>
#include <chrono>
#include <numbers>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The floating pill's measures, colours, texts, waveform and placement. View
// geometry is in logical points with the origin at the view's top-left corner.
struct FloatingPillLayout {
    static constexpr Size panelSize{360, 44};
    static constexpr std::chrono::milliseconds tick{100};
    // The panel's bottom edge above the visible frame's bottom.
    static constexpr double bottomInset = 24;

    static constexpr Rgba surface{0.09, 0.098, 0.135, 1};
    static constexpr double surfaceOpacity = 0.92;
    static constexpr Rgba live{0.96, 0.3, 0.3, 1};
    static constexpr Rgba textPrimary = Rgba::white(0.95);
    static constexpr Rgba textSecondary = Rgba::white(0.62);
    static constexpr Rgba border = Rgba::white(0.1);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 14, shadowOffsetY = 8;

    static constexpr double outerPadding = 6;
    static constexpr double paddingVertical = 7, paddingHorizontal = 14;
    static constexpr double spacing = 10;
    static constexpr Size waveformSize{60, 16};
    static constexpr double textMaxWidth = 220;

    static constexpr TextRole timer{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr TextRole partial{.size = 12};
    static constexpr const char* listeningText = "Listening\u2026";
    static constexpr const char* transcribingText = "Transcribing\u2026";

    // Each level moves the pulse a quarter of the way to the level times 1.6, at most 1.
    static constexpr float levelGain = 1.6f, newWeight = 0.25f, oldWeight = 0.75f;
    static float smoothedPulse(float pulse, float level);

    // The waveform: three sine traces drifting at 1.2 cycles a second whose
    // height grows with the pulse; the time is the timeline's seconds.
    struct Trace {
        Rgba color;
        double amplitude;  // points
        double frequency;  // radians per point
        double phase;      // radians
    };
    static constexpr std::array<Trace, 3> traces{
        {{textPrimary, 5, 0.14, 0}, {Rgba::white(0.4), 3, 0.2, std::numbers::pi / 2}, {Rgba::white(0.2), 2.2, 0.08, std::numbers::pi}}};
    static constexpr double cyclesPerSecond = 1.2;
    static constexpr double gainBase = 0.55, gainPerPulse = 0.65;
    static constexpr double traceLineWidth = 1.5;
    static constexpr std::size_t tracePoints = std::size_t(waveformSize.width) + 1;
    // One point a point from x = 0 to the width, y down from the canvas top.
    static std::array<Point, tracePoints> tracePath(float pulse, const Trace& trace, double seconds);

    static std::string partialDisplay(OverlayPhase phase, const std::string& partialText);

    struct Geometry {
        Size size;  // the view's ideal size
        Rect capsule;
        double middleY = 0;
        Rect dot;
        Rect waveform;
        Point timerTopLeft;
        Point textTopLeft;
        // What each changing part may paint, so all that its change repaints:
        // the waveform's canvas with a stroke's width around it (a mitred
        // stroke reaches no further); a text's line with half the spacing on
        // either side, inside the border.
        Rect waveformArea;
        Rect timerArea;
        Rect textArea;
    };
    // With the widths of the elapsed time and of the text as drawn (already
    // cut to at most textMaxWidth) and the line heights of their roles.
    static Geometry geometry(double timerWidth, double textWidth, double timerLineHeight, double textLineHeight);

    // Bottom-left origin (y up) centring the panel near the visible frame's bottom.
    static Point origin(const Rect& visibleFrame, Size panelSize);
};

}  // namespace velto
