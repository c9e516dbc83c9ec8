#pragma once

#include <vector>

#include "velto/core/ScreenGeometry.h"

namespace velto {

// Left-to-right rows that wrap before an item that would run past the width.
// Top-left origin, y down.
struct FlowPlacement {
    std::vector<Point> positions;  // top-left of each item, in order
    double height = 0;             // top of the last row plus its height

    // An item wraps when x + its width is greater than `width` (also on an
    // empty row, so a first item wider than `width` starts one spacing
    // down); each item is followed by `spacing`, and rows by `spacing`.
    static FlowPlacement place(const std::vector<Size>& items, double width, double spacing);
};

}  // namespace velto
