#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The transcript bar's measures, colours, texts and placement. View geometry
// is in logical points with the origin at the view's top-left corner.
struct TranscriptBarLayout {
    static constexpr Size panelSize{720, 64};
    // Its width: this share of the visible frame's, within these bounds; no clamp.
    static constexpr double widthShare = 0.6, maximumWidth = 920, minimumWidth = 560;
    // The panel's bottom edge above the visible frame's bottom.
    static constexpr double bottomInset = 56;
    static constexpr float levelGain = 1.5f;

    static constexpr Rgba surface{0.09, 0.098, 0.135, 1};
    static constexpr double surfaceOpacity = 0.92;
    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr Rgba textPrimary = Rgba::white(0.92);
    static constexpr Rgba textSecondary = Rgba::white(0.5);
    static constexpr double cornerRadius = 14;
    static constexpr Rgba border = Rgba::white(0.08);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 22, shadowOffsetY = 12;

    static constexpr double outerPadding = 8;
    static constexpr double paddingHorizontal = 18, paddingVertical = 12;
    static constexpr double spacing = 14;

    // The dot swells with the level while recording.
    static constexpr double dotDiameter = 10;
    static constexpr double dotGlowOpacity = 0.6, dotGlowRadius = 6;
    static constexpr double restingScale = 0.8, scalePerLevel = 0.6;
    static constexpr AnimationTiming dotMotion = AnimationTiming::easeOut(std::chrono::milliseconds(120));
    static constexpr double captionSpacing = 10;
    static constexpr TextRole caption{.size = 9, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 1};
    static constexpr const char* listeningCaption = "LISTENING";
    static constexpr const char* transcribingCaption = "TRANSCRIBING";

    static constexpr TextRole transcript{.size = 17};
    static constexpr std::size_t transcriptLines = 2;
    static constexpr AnimationTiming textMotion = AnimationTiming::easeOut(std::chrono::milliseconds(100));
    static constexpr const char* listeningText = "Listening\u2026";
    static constexpr const char* finalizingText = "Finalizing\u2026";

    static float scaledLevel(float level);
    static Rgba dotColor(OverlayPhase phase);
    static double dotScale(OverlayPhase phase, double level);
    static const char* captionText(OverlayPhase phase);
    static std::string transcriptText(OverlayPhase phase, const std::string& partialText);
    static Rgba textColor(const std::string& partialText) { return partialText.empty() ? textSecondary : textPrimary; }

    static double barWidth(double visibleWidth);
    // The panel's frame (y up): centred near the bottom of the visible frame.
    static Rect frame(const Rect& visibleFrame);

    struct Geometry {
        Rect card;
        double middleY = 0;
        Rect dot;  // unscaled
        double captionX = 0;
        double textX = 0;
        double textWidth = 0;  // what the transcript's lines may take
    };
    // In a view of the panel's width, with the caption's width as drawn.
    static Geometry geometry(double viewWidth, double captionWidth);
};

}  // namespace velto
