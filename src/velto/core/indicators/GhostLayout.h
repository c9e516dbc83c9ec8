#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The inline ghost's measures, colours, texts and placement. View geometry
// is in logical points with the origin at the view's top-left corner.
struct GhostLayout {
    static constexpr Size panelSize{320, 32};
    // How often it follows the caret while recording.
    static constexpr std::chrono::milliseconds anchorTick{200};
    // How long one caret query may take: a hung application answers nothing.
    static constexpr std::chrono::milliseconds caretQueryLimit{100};
    // The panel's top-left corner below the anchor.
    static constexpr double anchorGap = 4;

    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr Rgba textPrimary = Rgba::white(0.7);
    static constexpr Rgba textSecondary = Rgba::white(0.38);
    static constexpr Rgba surface = Rgba::black(0.55);
    static constexpr double cornerRadius = 8;
    static constexpr Rgba border = Rgba::white(0.08);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.4);
    static constexpr double shadowRadius = 8, shadowOffsetY = 4;

    static constexpr double outerPadding = 4;
    static constexpr double paddingHorizontal = 10, paddingVertical = 6;
    static constexpr double spacing = 8;
    static constexpr double dotDiameter = 6;
    static constexpr double dotOpacity = 0.95, fallbackDotOpacity = 0.5;
    static constexpr double textMaxWidth = 280;

    static constexpr TextRole text{.size = 12, .italic = true};
    static constexpr const char* waitingText = "\u2026";
    static constexpr const char* finalizingText = "Finalizing\u2026";
    // Partial texts of more characters show "…" and their last `partialTail`.
    static constexpr std::size_t partialTail = 42;

    static std::string displayText(OverlayPhase phase, const std::string& partialText);
    static Rgba textColor(const std::string& partialText) { return partialText.empty() ? textSecondary : textPrimary; }
    static Rgba dotColor(OverlayPhase phase) { return phase == OverlayPhase::recording ? live : violet; }
    static double dotOpacityFor(bool usingFallback) { return usingFallback ? fallbackDotOpacity : dotOpacity; }

    struct Geometry {
        Size size;  // the view's ideal size
        Rect card;
        Rect dot;
        Point textTopLeft;
    };
    // With the width of the text as drawn (already cut to at most textMaxWidth).
    static Geometry geometry(double textWidth, double lineHeight);

    // Bottom-left origin (y up) that hangs the panel's top-left corner just
    // below the anchor, before the clamp.
    static Point proposedOrigin(Point anchor, Size panelSize) { return {anchor.x, anchor.y - panelSize.height - anchorGap}; }
};

}  // namespace velto
