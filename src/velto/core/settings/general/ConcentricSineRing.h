#pragma once

#include <array>

#include "velto/core/ScreenGeometry.h"

namespace velto {

// A closed ring whose radius swings 1.5 points either side of its mean,
// `freq` waves around, never leaving its rectangle. Fixed: nothing
// interpolates between two rings.
struct ConcentricSineRing {
    static constexpr int segments = 60;
    static constexpr double swing = 1.5;  // points either side of the mean radius

    double freq = 0;   // waves around the ring
    double phase = 0;  // radians

    // The start at angle 0 and one point per segment after it (the last at a
    // full turn), in the rectangle's coordinates; the caller closes the path.
    std::array<Point, segments + 1> points(const Rect& rect) const;
};

}  // namespace velto
