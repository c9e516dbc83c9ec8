#pragma once

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The scroll bars of the dark surfaces: thin, a dark track, a thumb that
// stands out from it, no arrow buttons.
struct ScrollBarLayout {
    static constexpr double extent = 10;
    static constexpr double thumbInset = 2;  // on every side of the thumb
    static constexpr double minimumThumbLength = 24;
    static constexpr Rgba track = VeltoStyle::bg0;
    static constexpr Rgba thumb = VeltoStyle::fg3;
    static constexpr Rgba thumbActive = VeltoStyle::fg2;  // hovered or dragged
};

}  // namespace velto
