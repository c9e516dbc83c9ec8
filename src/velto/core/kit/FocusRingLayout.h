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
};

}  // namespace velto
