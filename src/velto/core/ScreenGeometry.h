#pragma once

#include <optional>

namespace velto {

// Points and rectangles in the application's screen coordinates: origin at
// the bottom-left of the primary screen, y up. The accessibility interface
// and Qt windows use the top-left origin with y down; flipping between the
// two needs the primary screen's height.
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    double midX() const { return x + width / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    // Half-open, as screens meet: the maximum edges are outside.
    bool contains(Point point) const { return point.x >= x && point.x < maxX() && point.y >= y && point.y < maxY(); }
    bool operator==(const Rect&) const = default;
};

// The same rectangle in the other convention: top-left <-> bottom-left origin.
inline Rect flipped(const Rect& rect, double primaryScreenHeight) {
    return {rect.x, primaryScreenHeight - (rect.y + rect.height), rect.width, rect.height};
}

// The primary screen's height; nothing when the system reports no screen.
std::optional<double> primaryScreenHeight();

}  // namespace velto
