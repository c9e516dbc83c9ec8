#pragma once

#include <optional>
#include <vector>

#include "velto/core/ScreenGeometry.h"

namespace velto {

// One display in the application's screen coordinates (origin at the
// bottom-left of the primary screen, y up).
struct Screen {
    Rect frame;
    Rect visibleFrame;  // without panels and docks
    bool operator==(const Screen&) const = default;
};

// The displays and the pointer, for placing windows. Layout code takes what
// it needs from here and never asks Qt itself. Main thread only.
class ScreenProviding {
public:
    virtual ~ScreenProviding() = default;
    // The system's order; the primary screen (frame origin 0, 0) first.
    virtual std::vector<Screen> screens() const = 0;
    // The screen the user works on: the one holding the focused window,
    // else the pointer's, else the primary one; nothing without screens.
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual Point pointerLocation() const = 0;
    // The same rectangle in the window system's coordinates (top-left
    // origin, y down), the one place where y is flipped.
    virtual Rect windowSystemRect(const Rect& rect) const;
};

// The first screen whose frame holds the point (frames are half-open: the
// maximum edges belong to the neighbour).
std::optional<Screen> screenContaining(const std::vector<Screen>& screens, Point point);

}  // namespace velto
