#pragma once

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The ring a control drawn by its own code (a row's delete button, a
// pull-down, a list row) shows while it has the keyboard focus, inside its
// edge, so Space never acts where nothing shows.
struct FocusRingLayout {
    static constexpr Rgba color = VeltoStyle::sonicAccent.opacity(0.85);
    static constexpr double width = 2;
    static constexpr double cornerRadius = 6;
    // A control that is only its text, or smaller than this on a side, is
    // ringed this far outside it.
    static constexpr double smallControl = 16;
    static constexpr double textOutsetHorizontal = 5;
    static constexpr double textOutsetVertical = 3;
    // Room kept round a control scrolled into view, so its ring shows whole.
    static constexpr double revealMargin = 12;
};

}  // namespace velto
