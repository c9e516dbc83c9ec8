#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "velto/core/MenuBarViewState.h"
#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The menu-bar mark's variable measures: the four bars' heights from left to
// right, the dot's diameter and its vertical offset from the centre (y up).
struct MenuBarMark {
    std::array<double, 4> barHeights{};
    double dotDiameter = 0;
    double dotOffset = 0;
    bool operator==(const MenuBarMark&) const = default;
};

// The mark's filled shapes in the drawing's coordinates (y up): capsules for
// the bars and the needle's two pieces (a piece squeezed out by the dot is
// left out) and the dot's bounding square.
struct MenuBarMarkShapes {
    std::array<Rect, 4> bars{};
    std::optional<Rect> needleUpper, needleLower;
    Rect dot;
};

// The drawn menu-bar icon: four bars around a needle with a dot, still or
// moving with the dictation phase, and the state animation of preparing.
struct MenuBarIconLayout {
    static constexpr Size imageSize{18, 18};
    static constexpr double pixelRatio = 2;

    static constexpr std::array<double, 4> barOffsets{-6, -3, 3, 6};
    static constexpr double capsuleWidth = 1.6;
    static constexpr double needleHalfLength = 7.5;
    // Between the dot's edge and each needle piece.
    static constexpr double needleGap = 1;
    static constexpr MenuBarMark stillMark{{4.5, 10, 10, 4.5}, 3.2, 0};
    // The rim around the mark in the opposite lightness: its full width and opacity (0...255).
    static constexpr double rimWidth = 0.4;
    static constexpr int rimAlpha = 170;
    // A tray's panel may be light or dark whatever the desktop's palette
    // says: the mark stands out by at least the usual 3:1 for symbols (with
    // some room for rounding) from panels as light as white down to these two
    // and as dark as black up to them.
    static constexpr Rgba lightPanel{0xF0 / 255.0, 0xF0 / 255.0, 0xF0 / 255.0, 1};
    static constexpr Rgba darkPanel{0x30 / 255.0, 0x30 / 255.0, 0x30 / 255.0, 1};
    static constexpr double markContrast = 3.2;
    // The mark's colour for the desktop's text colour: that colour, opaque,
    // lightened or darkened just enough to stand out from both panels.
    static Rgba markColor(Rgba desktopText);

    // The moving mark: the angle grows by `angleStep` every frame.
    static constexpr std::chrono::milliseconds frameInterval{33};  // 1/30 s in whole milliseconds
    static constexpr double angleStep = 0.2;

    // Preparing: the whole icon fades to `preparingOpacity` and back, without end.
    static constexpr const char* stateAnimationKey = "velto.stateAnimation";
    static constexpr double preparingOpacity = 0.35;
    static constexpr std::chrono::milliseconds preparingPeriod{1500};
    static constexpr AnimationTiming pulseTiming(std::chrono::milliseconds period) {
        return AnimationTiming::easeInOut(period).repeatingForever();
    }
    // How often a pulsing icon is drawn again.
    static constexpr std::chrono::milliseconds pulseFrameInterval{50};

    // The error look: the warning symbol in the system's yellow, not a template.
    static constexpr const char* warningSymbol = "exclamationmark.triangle.fill";
    static constexpr double warningSymbolSize = 14;
    static constexpr Rgba systemYellow{1, 0.8, 0, 1};
    // Yellow is faint on a light panel: a dark outline (which also shows
    // through the exclamation mark) stands out there, the yellow on a dark one.
    static constexpr Rgba warningOutline{0.25, 0.17, 0, 1};
    static constexpr double warningOutlineWidth = 1;

    // The mark at a moment: moving with the level (0...1) and angle (radians)
    // while recording or transcribing, else the still mark.
    static MenuBarMark mark(const MenuBarViewState::Phase& phase, float level, double angle);
    // The shapes of a mark centred in `bounds`.
    static MenuBarMarkShapes shapes(const MenuBarMark& mark, const Rect& bounds);
};

}  // namespace velto
