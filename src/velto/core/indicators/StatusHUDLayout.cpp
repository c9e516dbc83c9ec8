#include "velto/core/indicators/StatusHUDLayout.h"

#include <algorithm>

#include "velto/core/indicators/ElapsedTime.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/TextTruncation.h"

namespace velto {

float StatusHUDLayout::scaledLevel(float level) {
    return OverlayChrome::scaledLevel(level, levelGain);
}

Rgba StatusHUDLayout::lampColor(OverlayPhase phase) {
    return OverlayChrome::phaseColor(phase, live, violet);
}

const char* StatusHUDLayout::codeText(OverlayPhase phase) {
    switch (phase) {
        case OverlayPhase::recording:
            return "REC";
        case OverlayPhase::transcribing:
            return "WAIT";
        case OverlayPhase::hidden:
            break;
    }
    return "IDLE";
}

std::string StatusHUDLayout::formatTime(double seconds) {
    return minutesAndSeconds(seconds);
}

StatusHUDLayout::Value StatusHUDLayout::partialPreview(OverlayPhase phase, const std::string& partialText) {
    if (!partialText.empty()) return {std::string(kit::ellipsis) + kit::lastGraphemes(partialText, partialTail), text0};
    return {phase == OverlayPhase::transcribing ? finalizingText : listeningText, text1};
}

double StatusHUDLayout::stripWidth(double visibleWidth) {
    return std::max(std::min(visibleWidth * widthShare, maximumWidth), minimumWidth);
}

Rect StatusHUDLayout::frame(const Rect& visibleFrame) {
    const double width = stripWidth(visibleFrame.width);
    return {visibleFrame.midX() - width / 2, visibleFrame.maxY() - panelSize.height - topInset, width, panelSize.height};
}

StatusHUDLayout::Row StatusHUDLayout::row(double viewWidth, const ContentWidths& widths) {
    auto cluster = [](double content) { return content + 2 * clusterPadding; };
    const double fixed =
        cluster(widths.phase) + cluster(widths.engine) + cluster(widths.language) + cluster(widths.time) + 5 * dividerSize.width;
    const double left = outerPadding + rowPadding;
    const double rowWidth = viewWidth - 2 * left;
    const double shared = std::max(rowWidth - fixed, 0.0);
    const double level = std::max(levelMinimumWidth, shared / 2);
    const double partial = std::max(shared - level, 0.0);
    const std::array<std::pair<Element, double>, 11> widthsInOrder{{{Element::phase, cluster(widths.phase)},
                                                                    {Element::divider, dividerSize.width},
                                                                    {Element::engine, cluster(widths.engine)},
                                                                    {Element::divider, dividerSize.width},
                                                                    {Element::language, cluster(widths.language)},
                                                                    {Element::divider, dividerSize.width},
                                                                    {Element::level, level},
                                                                    {Element::divider, dividerSize.width},
                                                                    {Element::time, cluster(widths.time)},
                                                                    {Element::divider, dividerSize.width},
                                                                    {Element::partial, partial}}};
    Row placed;
    double x = left;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        placed[i] = {widthsInOrder[i].first, x, widthsInOrder[i].second};
        x += widthsInOrder[i].second;
    }
    return placed;
}

}  // namespace velto
