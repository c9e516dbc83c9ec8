#include "velto/core/indicators/SonicOrbLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "velto/core/indicators/OverlayChrome.h"

namespace velto {

namespace {
constexpr double turn = 2 * std::numbers::pi;
}

float SonicOrbLayout::smoothedPulse(float pulse, float level) {
    return OverlayChrome::scaledLevel(level, levelGain) * newWeight + pulse * oldWeight;
}

double SonicOrbLayout::Ring::phase(double seconds) const {
    return direction * seconds * turnsPerSecond * turn;
}

std::array<Point, SonicOrbLayout::segments + 1> SonicOrbLayout::ringPoints(Size canvas, float pulse, const Ring& ring, double seconds) {
    const double cx = canvas.width / 2, cy = canvas.height / 2;
    const double k = pulseBase + pulseGain * double(pulse);
    const double phase = ring.phase(seconds);
    std::array<Point, segments + 1> points;
    for (std::size_t i = 0; i <= segments; ++i) {
        const double theta = double(i) / double(segments) * turn;
        const double r = baseRadius + k * ring.amplitude * std::sin(phase + ring.frequency * theta);
        points[i] = {cx + std::cos(theta) * r, cy + std::sin(theta) * r};
    }
    return points;
}

Point SonicOrbLayout::origin(const Rect& visibleFrame, Size panelSize) {
    return {visibleFrame.maxX() - panelSize.width - edgeInset, visibleFrame.y + edgeInset};
}

}  // namespace velto
