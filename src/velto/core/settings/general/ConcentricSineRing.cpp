#include "velto/core/settings/general/ConcentricSineRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velto {

std::array<Point, ConcentricSineRing::segments + 1> ConcentricSineRing::points(const Rect& rect) const {
    const double cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
    const double mean = std::min(rect.width, rect.height) * 0.5 - swing;
    auto radius = [&](double angle) { return mean + swing * std::sin(phase + freq * angle); };
    std::array<Point, segments + 1> out;
    out[0] = {cx + radius(0), cy};
    for (int i = 1; i <= segments; ++i) {
        const double angle = double(i) / segments * 2 * std::numbers::pi;
        out[std::size_t(i)] = {cx + std::cos(angle) * radius(angle), cy + std::sin(angle) * radius(angle)};
    }
    return out;
}

}  // namespace velto
