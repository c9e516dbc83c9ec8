#pragma once

#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"

namespace velto {

// The application's dark palette for the popover, onboarding, the settings
// window and its panes (the recording indicators carry their own colours).
// Compile-time constants: nothing is built or allocated when they are read.
struct VeltoStyle {
    static constexpr Rgba bg0{0.087, 0.09, 0.108, 1};
    static constexpr Rgba bg1{0.115, 0.119, 0.142, 1};
    static constexpr Rgba bg2{0.148, 0.152, 0.181, 1};
    static constexpr Rgba bg3{0.181, 0.186, 0.22, 1};
    static constexpr Rgba fg0 = Rgba::white(0.96);
    static constexpr Rgba fg1 = Rgba::white(0.78);
    static constexpr Rgba fg2 = Rgba::white(0.55);
    static constexpr Rgba fg3 = Rgba::white(0.38);
    static constexpr Rgba line1 = Rgba::white(0.06);
    static constexpr Rgba line2 = Rgba::white(0.1);
    static constexpr Rgba sonicAccent{0.65, 0.55, 0.92, 1};
    static constexpr Rgba live{0.96, 0.43, 0.32, 1};
    static constexpr Rgba ok{0.42, 0.78, 0.55, 1};
    static constexpr Rgba warn{0.92, 0.78, 0.42, 1};

    // Top-leading to bottom-trailing corner of the shape it fills.
    static constexpr LinearGradient sonic =
        LinearGradient::evenlySpaced({{0.36, 0.68, 0.85, 1}, {0.52, 0.36, 0.86, 1}, {0.78, 0.4, 0.66, 1}});
};

}  // namespace velto
