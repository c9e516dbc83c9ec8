#include "velto/core/kit/LinearGradient.h"

#include <algorithm>

namespace velto {

Rgba LinearGradient::colorAt(double location) const {
    if (stopCount == 0) return Rgba::clear();
    const double t = std::clamp(location, 0.0, 1.0);
    if (t <= stops[0].location) return stops[0].color;
    for (std::size_t i = 1; i < stopCount; ++i) {
        const GradientStop& a = stops[i - 1];
        const GradientStop& b = stops[i];
        if (t > b.location) continue;
        const double span = b.location - a.location;
        const double f = span > 0 ? (t - a.location) / span : 1;
        auto mix = [f](double x, double y) { return x + (y - x) * f; };
        return {mix(a.color.red, b.color.red), mix(a.color.green, b.color.green), mix(a.color.blue, b.color.blue),
                mix(a.color.alpha, b.color.alpha)};
    }
    return stops[stopCount - 1].color;
}

Rgba LinearGradient::colorAt(const Rect& bounds, Point point) const {
    const Point from{bounds.x + start.x * bounds.width, bounds.y + start.y * bounds.height};
    const Point to{bounds.x + end.x * bounds.width, bounds.y + end.y * bounds.height};
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 <= 0) return colorAt(0.0);
    return colorAt(((point.x - from.x) * dx + (point.y - from.y) * dy) / length2);
}

}  // namespace velto
