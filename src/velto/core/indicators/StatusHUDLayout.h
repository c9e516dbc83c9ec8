#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/indicators/OverlayPhase.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The status HUD's measures, colours, texts, row and placement. View
// geometry is in logical points with the origin at the view's top-left corner.
struct StatusHUDLayout {
    static constexpr Size panelSize{640, 44};
    static constexpr std::chrono::milliseconds tick{250};
    // Its width: this share of the visible frame's, within these bounds.
    static constexpr double widthShare = 0.55, maximumWidth = 720, minimumWidth = 560;
    // The panel's top edge below the visible frame's top.
    static constexpr double topInset = 12;
    static constexpr float levelGain = 1.5f;

    static constexpr Rgba surface{0.075, 0.082, 0.115, 1};
    static constexpr double surfaceOpacity = 0.95;
    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    static constexpr Rgba violet{0.55, 0.38, 0.87, 1};
    static constexpr Rgba text0 = Rgba::white(0.92);
    static constexpr Rgba text1 = Rgba::white(0.58);
    static constexpr Rgba text2 = Rgba::white(0.4);
    static constexpr double cornerRadius = 10;
    static constexpr Rgba border = Rgba::white(0.08);
    static constexpr double borderWidth = 1;
    static constexpr Rgba shadow = Rgba::black(0.55);
    static constexpr double shadowRadius = 18, shadowOffsetY = 8;

    static constexpr double outerPadding = 6;
    static constexpr double rowPadding = 4;
    static constexpr double clusterPadding = 10;
    static constexpr double levelMinimumWidth = 90;
    static constexpr Rgba divider = Rgba::white(0.08);
    static constexpr Size dividerSize{1, 22};

    // The phase lamp and its code.
    static constexpr double lampDiameter = 7, lampSpacing = 6;
    static constexpr double lampGlowOpacity = 0.6, lampGlowRadius = 4;
    static constexpr TextRole code{.size = 10, .weight = FontWeight::bold, .design = FontDesign::monospaced, .tracking = 0.6};

    // A meter: a label above its value.
    static constexpr TextRole meterLabel{.size = 8, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 0.6};
    static constexpr TextRole meterValue{.size = 11, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr TextRole partialValue{.size = 11};
    static constexpr double meterSpacing = 1;
    static constexpr const char* engineLabel = "ENGINE";
    static constexpr const char* languageLabel = "LANG";
    static constexpr const char* languageValue = "EN-US";
    static constexpr const char* levelLabel = "LEVEL";
    static constexpr const char* timeLabel = "TIME";
    static constexpr const char* partialLabel = "PARTIAL";

    // The level bar: a track and a fill as wide as the level.
    static constexpr double levelSpacing = 2;
    static constexpr double barHeight = 6, barRadius = 2;
    static constexpr Rgba track = Rgba::white(0.08);
    static constexpr LinearGradient fill = LinearGradient::evenlySpaced({{0.36, 0.68, 0.85, 1}, {0.78, 0.40, 0.66, 1}}, {0, 0.5}, {1, 0.5});
    static constexpr AnimationTiming fillMotion = AnimationTiming::linear(std::chrono::milliseconds(80));

    // Partial texts show "…" and at most their last `partialTail` characters.
    static constexpr std::size_t partialTail = 80;
    static constexpr const char* finalizingText = "Finalizing\u2026";
    static constexpr const char* listeningText = "Listening\u2026";

    static float scaledLevel(float level);
    static Rgba lampColor(OverlayPhase phase);
    static const char* codeText(OverlayPhase phase);
    // "m:ss" of the whole seconds.
    static std::string formatTime(double seconds);
    struct Value {
        std::string text;
        Rgba color;
    };
    // The partial preview's value before the view cuts it to its width.
    static Value partialPreview(OverlayPhase phase, const std::string& partialText);

    static double stripWidth(double visibleWidth);
    // The panel's frame (y up): centred just below the visible frame's top.
    static Rect frame(const Rect& visibleFrame);

    // The row's eleven elements: six clusters with a divider between each two.
    enum class Element { phase, engine, language, level, time, partial, divider };
    struct Placed {
        Element element;
        double x = 0;
        double width = 0;
    };
    using Row = std::array<Placed, 11>;
    // The widths of what the fixed clusters hold: the lamp with its code, and
    // the wider of label and value of each meter.
    struct ContentWidths {
        double phase = 0, engine = 0, language = 0, time = 0;
    };
    // In a view of the panel's width: fixed clusters take what they hold and
    // their padding; the level and partial clusters share what is left, the
    // level at least 90 points.
    static Row row(double viewWidth, const ContentWidths& widths);
    static Rect strip(double viewWidth) {
        return {outerPadding, outerPadding, viewWidth - 2 * outerPadding, panelSize.height - 2 * outerPadding};
    }
};

}  // namespace velto
