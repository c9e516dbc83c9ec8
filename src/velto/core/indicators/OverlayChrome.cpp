#include "velto/core/indicators/OverlayChrome.h"

#include <algorithm>
#include <cmath>

namespace velto {

float OverlayChrome::usableLevel(float level) {
    return std::isfinite(level) && level > 0 ? level : 0;
}

float OverlayChrome::scaledLevel(float level, float gain) {
    return std::min(usableLevel(level) * gain, 1.0f);
}

std::optional<Screen> OverlayChrome::screenUnder(Point point, const ScreenProviding& screens) {
    if (auto screen = screenContaining(screens.screens(), point)) return screen;
    return screens.mainScreen();
}

std::string OverlayChrome::liveLine(OverlayPhase phase, const std::string& partialText, const char* silent, const char* transcribing) {
    switch (phase) {
        case OverlayPhase::hidden:
            return {};
        case OverlayPhase::transcribing:
            return transcribing;
        case OverlayPhase::recording:
            break;
    }
    return partialText.empty() ? silent : partialText;
}

double OverlayChrome::timelineSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch() - referenceDate).count();
}

Point OverlayChrome::clamp(Point origin, Size size, std::optional<Point> near, const ScreenProviding& screens) {
    const auto screen = screenUnder(near.value_or(origin), screens);
    if (!screen) return origin;
    const Rect& visible = screen->visibleFrame;
    double x = std::max(origin.x, visible.x + screenInset);
    x = std::min(x, visible.maxX() - size.width - screenInset);
    double y = std::max(origin.y, visible.y + screenInset);
    y = std::min(y, visible.maxY() - size.height - screenInset);
    return {x, y};
}

}  // namespace velto
