#include "velto/core/indicators/CornerHUDLayout.h"

#include <algorithm>

#include "velto/core/indicators/StatusDotLayout.h"

namespace velto {

std::string CornerHUDLayout::displayText(OverlayPhase phase, const std::string& partialText) {
    return OverlayChrome::liveLine(phase, partialText, speakNowText, transcribingText);
}

CornerHUDLayout::Geometry CornerHUDLayout::geometry(double titleWidth, double timerWidth, double previewWidth, const LineHeights& lines) {
    const double timerRow = std::max(StatusDotLayout::diameter, lines.timer);
    const double contentWidth = std::max({titleWidth, StatusDotLayout::diameter + dotSpacing + timerWidth, previewWidth});
    const double contentHeight = lines.title + rowSpacing + timerRow + rowSpacing + lines.preview;
    Geometry g;
    g.card = {outerPadding, outerPadding, contentWidth + 2 * paddingHorizontal, contentHeight + 2 * paddingVertical};
    g.size = {g.card.width + 2 * outerPadding, g.card.height + 2 * outerPadding};
    const double left = g.card.x + paddingHorizontal;
    g.titleTopLeft = {left, g.card.y + paddingVertical};
    const double rowTop = g.titleTopLeft.y + lines.title + rowSpacing;
    const double rowMiddle = rowTop + timerRow / 2;
    g.dot = {left, rowMiddle - StatusDotLayout::diameter / 2, StatusDotLayout::diameter, StatusDotLayout::diameter};
    g.timerTopLeft = {g.dot.maxX() + dotSpacing, rowMiddle - lines.timer / 2};
    g.previewTopLeft = {left, rowTop + timerRow + rowSpacing};
    return g;
}

Point CornerHUDLayout::origin(const Rect& visibleFrame, Size panelSize) {
    return {visibleFrame.maxX() - panelSize.width - edgeInset, visibleFrame.maxY() - panelSize.height - edgeInset};
}

}  // namespace velto
