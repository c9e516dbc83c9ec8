#include "velto/core/TranscriptPopupLayout.h"

namespace velto {

std::string TranscriptPopupLayout::transcriptRowText(const std::string& text) {
    return text.empty() ? "(no speech detected)" : text;
}

std::optional<Point> TranscriptPopupLayout::panelOrigin(const std::optional<Rect>& visible, Size panel) {
    if (!visible) return std::nullopt;
    return Point{visible->midX() - panel.width / 2, visible->maxY() - panel.height - topOffsetFraction * visible->height};
}

double TranscriptPopupLayout::maximumPanelHeight(const Rect& visible) {
    return (1 - topOffsetFraction) * visible.height;
}

}  // namespace velto
