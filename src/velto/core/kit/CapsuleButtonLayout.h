#pragma once

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The two capsule buttons of the onboarding page, usable anywhere: the
// primary one on the gradient with a chevron, the ghost one on a faint fill.
struct VeltoPrimaryButtonLayout {
    static constexpr double paddingX = 16, paddingY = 9;
    static constexpr double spacing = 6;
    static constexpr TextRole titleRole{.size = 13, .weight = FontWeight::semibold};
    static constexpr double chevronSize = 11;
    static constexpr const char* chevron = "chevron.right";
    static constexpr Rgba foreground = Rgba::white(1);
    static constexpr Rgba outline = Rgba::white(0.18);
    static constexpr double outlineWidth = 0.5;
    static constexpr double pressedOpacity = 0.85;
    static constexpr double pressedScale = 0.98;
};

struct VeltoGhostButtonLayout {
    static constexpr double paddingX = 14, paddingY = 8;
    static constexpr TextRole titleRole{.size = 13, .weight = FontWeight::medium};
    static constexpr Rgba foreground = VeltoStyle::fg1;
    static constexpr Rgba fill = VeltoStyle::line1;
    static constexpr Rgba pressedFill = VeltoStyle::line2;
};

}  // namespace velto
