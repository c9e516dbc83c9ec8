#include "velto/core/kit/ScreenProviding.h"

namespace velto {

Rect ScreenProviding::windowSystemRect(const Rect& rect) const {
    auto all = screens();
    return all.empty() ? rect : flipped(rect, all.front().frame.height);
}

std::optional<Screen> screenContaining(const std::vector<Screen>& screens, Point point) {
    for (const Screen& screen : screens)
        if (screen.frame.contains(point)) return screen;
    return std::nullopt;
}

}  // namespace velto
