#include "velto/core/indicators/GhostLayout.h"

#include <algorithm>

#include "velto/core/kit/TextTruncation.h"

namespace velto {

std::string GhostLayout::displayText(OverlayPhase phase, const std::string& partialText) {
    if (partialText.empty()) return phase == OverlayPhase::transcribing ? finalizingText : waitingText;
    return kit::tailAfterEllipsis(partialText, partialTail);
}

GhostLayout::Geometry GhostLayout::geometry(double textWidth, double lineHeight) {
    const double contentHeight = std::max(dotDiameter, lineHeight);
    Geometry g;
    g.card = {outerPadding, outerPadding, dotDiameter + spacing + textWidth + 2 * paddingHorizontal, contentHeight + 2 * paddingVertical};
    g.size = {g.card.width + 2 * outerPadding, g.card.height + 2 * outerPadding};
    const double middleY = g.card.y + g.card.height / 2;
    g.dot = {g.card.x + paddingHorizontal, middleY - dotDiameter / 2, dotDiameter, dotDiameter};
    g.textTopLeft = {g.dot.maxX() + spacing, middleY - lineHeight / 2};
    return g;
}

}  // namespace velto
