#include "velto/core/indicators/TranscriptBarLayout.h"

#include <algorithm>

#include "velto/core/indicators/OverlayChrome.h"

namespace velto {

float TranscriptBarLayout::scaledLevel(float level) {
    return OverlayChrome::scaledLevel(level, levelGain);
}

Rgba TranscriptBarLayout::dotColor(OverlayPhase phase) {
    return OverlayChrome::phaseColor(phase, live, violet);
}

double TranscriptBarLayout::dotScale(OverlayPhase phase, double level) {
    return phase == OverlayPhase::recording ? restingScale + scalePerLevel * level : 1;
}

const char* TranscriptBarLayout::captionText(OverlayPhase phase) {
    return phase == OverlayPhase::transcribing ? transcribingCaption : listeningCaption;
}

std::string TranscriptBarLayout::transcriptText(OverlayPhase phase, const std::string& partialText) {
    if (!partialText.empty()) return partialText;
    return phase == OverlayPhase::transcribing ? finalizingText : listeningText;
}

double TranscriptBarLayout::barWidth(double visibleWidth) {
    return std::max(std::min(visibleWidth * widthShare, maximumWidth), minimumWidth);
}

Rect TranscriptBarLayout::frame(const Rect& visibleFrame) {
    const double width = barWidth(visibleFrame.width);
    return {visibleFrame.midX() - width * 0.5, visibleFrame.y + bottomInset, width, panelSize.height};
}

TranscriptBarLayout::Geometry TranscriptBarLayout::geometry(double viewWidth, double captionWidth) {
    Geometry g;
    g.card = {outerPadding, outerPadding, std::max(viewWidth - 2 * outerPadding, 0.0), panelSize.height - 2 * outerPadding};
    g.middleY = g.card.y + g.card.height / 2;
    const double left = g.card.x + paddingHorizontal;
    g.dot = {left, g.middleY - dotDiameter / 2, dotDiameter, dotDiameter};
    g.captionX = g.dot.maxX() + captionSpacing;
    g.textX = g.captionX + captionWidth + spacing;
    g.textWidth = std::max(g.card.maxX() - paddingHorizontal - g.textX, 0.0);
    return g;
}

}  // namespace velto
