#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/indicators/PillState.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The pill's measures, colours, texts and placement. View geometry is in
// logical points with the origin at the view's top-left corner.
struct PillLayout {
    static constexpr Size panelSize{200, 40};
    static constexpr std::chrono::milliseconds tick{250};
    static constexpr float levelGain = 1.6f;
    // The panel's top-left corner lies this far right of and below the pointer.
    static constexpr double pointerOffsetX = 18, pointerOffsetY = 14;

    static constexpr Rgba surface{0.09, 0.098, 0.135, 1};
    static constexpr double surfaceOpacity = 0.92;
    static constexpr Rgba textPrimary = Rgba::white(0.95);
    static constexpr Rgba textSecondary = Rgba::white(0.62);
    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr Rgba standardGrey = OverlayChrome::standardGrey;
    static constexpr Rgba border = Rgba::white(0.08);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 14, shadowOffsetY = 8;

    static constexpr double outerPadding = 6;
    static constexpr double paddingVertical = 7, paddingLeading = 10, paddingTrailing = 12;
    static constexpr double spacing = 10;

    static constexpr double dotDiameter = 8;
    static constexpr Rgba dotGlow = live.opacity(0.75);
    static constexpr double dotGlowRadius = 6;
    static constexpr double pulseScale = 0.78, pulseOpacity = 0.55;
    static constexpr AnimationTiming pulse = AnimationTiming::easeInOut(std::chrono::milliseconds(700)).repeatingForever();

    static constexpr std::size_t barCount = PillState::levelCount;
    static constexpr double barWidth = 2, barSpacing = 2, barRowHeight = 14, minimumBarHeight = 2;
    static constexpr double barsWidth = double(barCount) * barWidth + double(barCount - 1) * barSpacing;
    static constexpr AnimationTiming barMotion = AnimationTiming::linear(std::chrono::milliseconds(80));

    static constexpr TextRole label{.size = 11, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr const char* transcribingText = "Transcribing\u2026";
    // Partial texts of more characters show "…" and their last `partialTail`.
    static constexpr std::size_t partialTail = 36;

    // What update(level:) stores: the level times 1.6, at most 1.
    static float scaledLevel(float level);
    static double barHeight(float level);
    static Rgba barColor(OverlayPhase phase);
    static Rgba dotColor(OverlayPhase phase);
    // The dot at a point of its breathing (0 full size, 1 smallest).
    static double dotScale(double pulse) { return 1 + (pulseScale - 1) * pulse; }
    static double dotOpacity(double pulse) { return 1 + (pulseOpacity - 1) * pulse; }

    static std::string labelText(OverlayPhase phase, const std::string& partialText, double duration);
    // "m:ss" of the whole seconds; minutes are not limited.
    static std::string elapsedText(double seconds);

    // Bottom-left origin (y up) that puts the panel's top-left corner at the
    // pointer's offset, before the clamp.
    static Point proposedOrigin(Point pointer, Size panelSize);

    struct Geometry {
        Size size;  // the view's ideal size
        Rect capsule;
        Rect dot;
        double barsX = 0;
        double middleY = 0;
        Point labelTopLeft;
    };
    // With the label's width and line height.
    static Geometry geometry(double labelWidth, double lineHeight);
    static Rect barRect(const Geometry& geometry, std::size_t index, double height);
};

}  // namespace velto
