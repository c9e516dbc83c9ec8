#pragma once

#include <chrono>
#include <cstddef>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OrbState.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The orb's measures, colours and placement. View geometry is in logical
// points with the origin at the view's top-left corner.
struct OrbLayout {
    static constexpr Size panelSize{130, 130};
    static constexpr double frame = 130;
    static constexpr double padding = 8;
    // Transparent room around the padded frame for the halo at its largest,
    // blur included, so the panel's square edge never cuts it.
    static constexpr double haloRoom = 24;
    static constexpr double frameOrigin = padding + haloRoom;  // of the frame in the view, on both axes
    static constexpr double viewSide = frame + 2 * frameOrigin;
    static constexpr double centre = viewSide / 2;
    static constexpr float levelGain = 1.5f;
    // From the right and top edges of the pointer's screen's visible frame.
    static constexpr double edgeInset = 24;

    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    // The palette's gradient, as the orb's own constant.
    static constexpr LinearGradient sonic =
        LinearGradient::evenlySpaced({{0.36, 0.68, 0.85, 1}, {0.52, 0.36, 0.86, 1}, {0.78, 0.4, 0.66, 1}});

    // The halo: a ring inside the frame's circle that swells with the level.
    static constexpr double haloStrokeWidth = 6;
    static constexpr double haloBlurRadius = 4;
    static constexpr double haloScaleGain = 0.35;
    static constexpr double haloRecordingOpacity = 0.18, haloOpacityGain = 0.4, haloRestingOpacity = 0.1;
    static constexpr AnimationTiming haloMotion = AnimationTiming::easeOut(std::chrono::milliseconds(120));
    static_assert(frame / 2 * (1 + haloScaleGain) + 2 * haloBlurRadius <= centre, "the loudest halo fits the view");

    static constexpr double sphereDiameter = 86;
    static constexpr Rgba sphereBorder = Rgba::white(0.18);
    static constexpr double sphereBorderWidth = 1;
    static constexpr Rgba sphereShadow = Rgba::black(0.55);
    static constexpr double sphereShadowRadius = 16, sphereShadowOffsetY = 10;

    static constexpr std::size_t barCount = OrbState::levelCount;
    static constexpr double barWidth = 3, barSpacing = 3, barRowHeight = 40, barGain = 36, minimumBarHeight = 4;
    static constexpr double barsWidth = double(barCount) * barWidth + double(barCount - 1) * barSpacing;
    static constexpr Rgba barFill = Rgba::white(0.92);
    static constexpr AnimationTiming barMotion = AnimationTiming::linear(std::chrono::milliseconds(80));

    // The desktop's indeterminate spinner: spokes whose brightness turns once
    // a period, at its regular size, shrunk.
    static constexpr double spinnerDiameter = 32;
    static constexpr double spinnerScale = 0.7;
    static constexpr int spinnerSpokes = 12;
    static constexpr double spinnerSpokeWidth = 2.5;
    static constexpr double spinnerInnerRadius = 0.5;  // of the spinner's radius
    static constexpr Rgba spinnerTint = Rgba::white();
    static constexpr double spinnerFaintestOpacity = 0.2;
    static constexpr AnimationTiming spinnerTurn = AnimationTiming::linear(std::chrono::milliseconds(1000)).repeatingForever(false);

    static float scaledLevel(float level);
    static double haloScale(double level) { return 1 + haloScaleGain * level; }
    static double haloOpacity(OverlayPhase phase, double level);
    static double barHeight(float level);
    static Rect barRect(std::size_t index, double height);
    // The opacity of a spoke, counted back from the brightest, at a turn of the spinner (0...1).
    static double spokeOpacity(int spoke, double turn);

    // Bottom-left origin (y up) that puts the padded frame 24 points in from
    // the right and top edges of the visible frame (the halo's room may
    // reach closer), before the clamp.
    static Point proposedOrigin(const Rect& visibleFrame, Size panelSize);
};

}  // namespace velto
