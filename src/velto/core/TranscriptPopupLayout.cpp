#include "velto/core/TranscriptPopupLayout.h"

namespace velto {

std::string TranscriptPopupLayout::transcriptRowText(const std::string& text) {
    return text.empty() ? "(no speech detected)" : text;
}

std::optional<Point> TranscriptPopupLayout::panelOrigin(const std::optional<Rect>& visible, Size panel) {
    if (!visible) return std::nullopt;
    return Point{visible->midX() - panel.width / 2, visible->maxY() - panel.height - topOffsetFraction * visible->height};
}

std::optional<Point> TranscriptPopupLayout::panelTopLeft(const std::optional<Rect>& visibleTopLeft, double primaryScreenHeight, Size panel) {
    if (!visibleTopLeft) return std::nullopt;
    auto origin = panelOrigin(flipped(*visibleTopLeft, primaryScreenHeight), panel);
    Rect frame = flipped(Rect{origin->x, origin->y, panel.width, panel.height}, primaryScreenHeight);
    return Point{frame.x, frame.y};
}

}  // namespace velto
