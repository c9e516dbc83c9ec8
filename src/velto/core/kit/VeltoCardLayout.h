#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The settings panes' card: content inset by `padding` over a rounded,
// faintly filled and outlined rectangle; as large as the padded content.
struct VeltoCardLayout {
    static constexpr double standardPadding = 16;
    static constexpr double cornerRadius = 10;
    static constexpr double borderWidth = PaneMetrics::hairline;
    static constexpr Rgba fill = VeltoStyle::bg2.opacity(0.55);
    static constexpr Rgba border = VeltoStyle::line1;
};

}  // namespace velto
