#include "velto/core/indicators/PillLayout.h"

#include <algorithm>

#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/TextTruncation.h"

namespace velto {

float PillLayout::scaledLevel(float level) {
    return OverlayChrome::scaledLevel(level, levelGain);
}

double PillLayout::barHeight(float level) {
    return std::max(double(level) * barRowHeight, minimumBarHeight);
}

Rgba PillLayout::barColor(OverlayPhase phase) {
    return phase == OverlayPhase::recording ? textPrimary : textSecondary;
}

Rgba PillLayout::dotColor(OverlayPhase phase) {
    return OverlayChrome::phaseColor(phase, live, violet);
}

std::string PillLayout::elapsedText(double seconds) {
    return minutesAndSeconds(seconds);
}

std::string PillLayout::labelText(OverlayPhase phase, const std::string& partialText, double duration) {
    switch (phase) {
        case OverlayPhase::hidden:
            return {};
        case OverlayPhase::transcribing:
            return transcribingText;
        case OverlayPhase::recording:
            break;
    }
    if (partialText.empty()) return elapsedText(duration);
    return kit::tailAfterEllipsis(partialText, partialTail);
}

Point PillLayout::proposedOrigin(Point pointer, Size panelSize) {
    return {pointer.x + pointerOffsetX, pointer.y - panelSize.height - pointerOffsetY};
}

PillLayout::Geometry PillLayout::geometry(double labelWidth, double lineHeight) {
    const double contentHeight = std::max({dotDiameter, barRowHeight, lineHeight});
    const double capsuleWidth = paddingLeading + dotDiameter + spacing + barsWidth + spacing + labelWidth + paddingTrailing;
    const double capsuleHeight = contentHeight + 2 * paddingVertical;
    Geometry g;
    g.size = {capsuleWidth + 2 * outerPadding, capsuleHeight + 2 * outerPadding};
    g.capsule = {outerPadding, outerPadding, capsuleWidth, capsuleHeight};
    g.middleY = outerPadding + capsuleHeight / 2;
    const double dotX = outerPadding + paddingLeading;
    g.dot = {dotX, g.middleY - dotDiameter / 2, dotDiameter, dotDiameter};
    g.barsX = dotX + dotDiameter + spacing;
    g.labelTopLeft = {g.barsX + barsWidth + spacing, g.middleY - lineHeight / 2};
    return g;
}

Rect PillLayout::barRect(const Geometry& geometry, std::size_t index, double height) {
    return {geometry.barsX + double(index) * (barWidth + barSpacing), geometry.middleY - height / 2, barWidth, height};
}

}  // namespace velto
