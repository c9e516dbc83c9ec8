#pragma once

#include <chrono>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The corner HUD's measures, colours, texts and placement. View geometry is
// in logical points with the origin at the view's top-left corner.
struct CornerHUDLayout {
    static constexpr Size panelSize{220, 80};
    static constexpr std::chrono::milliseconds tick{100};
    // The panel's top-right corner, in from the visible frame's top-right corner.
    static constexpr double edgeInset = 16;

    static constexpr Rgba surface{0.09, 0.098, 0.135, 1};
    static constexpr double surfaceOpacity = 0.95;
    static constexpr Rgba live{0.96, 0.3, 0.3, 1};
    static constexpr Rgba textPrimary = Rgba::white(0.95);
    static constexpr Rgba textSecondary = Rgba::white(0.58);
    static constexpr double cornerRadius = 8;
    static constexpr Rgba border = Rgba::white(0.1);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 14, shadowOffsetY = 8;

    static constexpr double outerPadding = 6;
    static constexpr double paddingHorizontal = 14, paddingVertical = 10;
    static constexpr double rowSpacing = 6, dotSpacing = 8;
    static constexpr double previewMaxWidth = 180;

    static constexpr TextRole title{.size = 9.5, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 0.6};
    static constexpr TextRole timer{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr TextRole preview{.size = 12};

    static constexpr const char* titleText = "VELTO DICTATION";
    static constexpr const char* speakNowText = "Speak now\u2026";
    static constexpr const char* transcribingText = "Transcribing\u2026";

    // Shown, the card stands in place at full opacity; hidden, it has risen
    // this far and faded out. It moves between the two with every phase.
    static constexpr double hiddenRise = 8;
    static constexpr AnimationTiming appearanceMotion = AnimationTiming::easeOut(std::chrono::milliseconds(180));
    static double appearance(OverlayPhase phase) { return phase == OverlayPhase::hidden ? 0 : 1; }

    // The preview before the view cuts it to its width.
    static std::string displayText(OverlayPhase phase, const std::string& partialText);

    struct LineHeights {
        double title = 0, timer = 0, preview = 0;
    };
    struct Geometry {
        Size size;  // the view's ideal size
        Rect card;
        Point titleTopLeft;
        Rect dot;
        Point timerTopLeft;
        Point previewTopLeft;
    };
    // With the widths of the three texts as drawn (the preview already cut
    // to at most previewMaxWidth).
    static Geometry geometry(double titleWidth, double timerWidth, double previewWidth, const LineHeights& lines);

    // Bottom-left origin (y up) that pins the panel's top-right corner into
    // the visible frame's top-right corner.
    static Point origin(const Rect& visibleFrame, Size panelSize);
};

}  // namespace velto
