#include "velto/core/menubar/MenuBarIconLayout.h"

#include <algorithm>
#include <cmath>

#include "velto/core/kit/Contrast.h"

namespace velto {

namespace {

// A bar swinging around `rest` by `swing`, kept within [low, high].
double bar(double angle, double swing, double rest, double low, double high) {
    return std::clamp(std::sin(angle) * swing + rest, low, high);
}

constexpr double outerRest = 4.5, outerLow = 2.5, outerHigh = 7;
constexpr double innerRest = 10, innerLow = 4, innerHigh = 14;

}  // namespace

MenuBarMark MenuBarIconLayout::mark(const MenuBarViewState::Phase& phase, float level, double angle) {
    using Kind = MenuBarViewState::Phase::Kind;
    const double l = double(level);
    const double dot = stillMark.dotDiameter;
    switch (phase.kind()) {
        case Kind::recording: {
            // Peaks travel right to left; the swing and the dot grow with the level.
            const double outer = 2.5 * l + 1.5, inner = 4 * l + 3;
            return {{bar(angle, outer, outerRest, outerLow, outerHigh), bar(angle + 1.2, inner, innerRest, innerLow, innerHigh),
                     bar(angle + 2.4, inner, innerRest, innerLow, innerHigh), bar(angle + 3.6, outer, outerRest, outerLow, outerHigh)},
                    (1 + 0.4 * l) * dot,
                    0};
        }
        case Kind::transcribing:
            // Peaks travel left to right with a fixed swing; the dot bobs.
            return {{bar(angle, 1.5, outerRest, outerLow, outerHigh), bar(angle - 0.8, 3, innerRest, innerLow, innerHigh),
                     bar(angle - 1.6, 3, innerRest, innerLow, innerHigh), bar(angle - 2.4, 1.5, outerRest, outerLow, outerHigh)},
                    dot,
                    std::sin(1.5 * angle) * 1.2};
        case Kind::idle:
        case Kind::preparing:
        case Kind::error:
            break;
    }
    return stillMark;
}

MenuBarMarkShapes MenuBarIconLayout::shapes(const MenuBarMark& mark, const Rect& bounds) {
    const double cx = bounds.midX(), cy = bounds.y + bounds.height / 2;
    const double half = capsuleWidth / 2;
    MenuBarMarkShapes result;
    for (std::size_t i = 0; i < barOffsets.size(); ++i) {
        const double height = mark.barHeights[i];
        result.bars[i] = {cx + barOffsets[i] - half, cy - height / 2, capsuleWidth, height};
    }
    const double dotY = cy + mark.dotOffset;
    const double gap = mark.dotDiameter / 2 + needleGap;
    const double top = cy + needleHalfLength, bottom = cy - needleHalfLength;
    if (dotY + gap < top) result.needleUpper = Rect{cx - half, dotY + gap, capsuleWidth, top - (dotY + gap)};
    if (bottom < dotY - gap) result.needleLower = Rect{cx - half, bottom, capsuleWidth, dotY - gap - bottom};
    result.dot = {cx - mark.dotDiameter / 2, dotY - mark.dotDiameter / 2, mark.dotDiameter, mark.dotDiameter};
    return result;
}

Rgba MenuBarIconLayout::markColor(Rgba desktopText) {
    desktopText.alpha = 1;
    // At most one panel is too close: the colours that suit both lie between.
    const bool tooDark = kit::contrastRatio(desktopText, darkPanel) < markContrast;
    const bool tooLight = kit::contrastRatio(desktopText, lightPanel) < markContrast;
    if (!tooDark && !tooLight) return desktopText;
    const Rgba away = tooDark ? Rgba::white() : Rgba::black();
    const Rgba& near = tooDark ? darkPanel : lightPanel;
    // The least share of the way that does it; contrast grows along the way.
    double enough = 1, notEnough = 0;
    for (int step = 0; step < 30; ++step) {
        const double share = (enough + notEnough) / 2;
        (kit::contrastRatio(mix(desktopText, away, share), near) >= markContrast ? enough : notEnough) = share;
    }
    return mix(desktopText, away, enough);
}

}  // namespace velto
