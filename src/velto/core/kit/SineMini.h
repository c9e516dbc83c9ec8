#pragma once

#include <vector>

#include "velto/core/ScreenGeometry.h"

namespace velto {

// The small open sine line of the indicator previews, in the coordinates of
// the rectangle it is drawn in (top-left origin, y down). The caller strokes it.
struct SineMini {
    static constexpr double amplitudeShare = 0.35;  // of the height
    static constexpr double frequency = 0.5;        // radians per point

    // One point at every whole x from 0 while x < width, and at x = width when
    // the width is whole; x counts from 0, y from the rectangle's top. A
    // negative or non-finite width gives no points.
    static std::vector<Point> points(const Rect& rect);
};

}  // namespace velto
