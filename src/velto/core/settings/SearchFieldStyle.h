#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// A pane's search box: a magnifier and a borderless one-line field on a
// rounded fill with a border inside its edge.
struct SearchFieldStyle {
    const char* placeholder;
    double insetHorizontal;
    double insetVertical;   // ignored when `height` is set
    double height = 0;      // 0: as the content needs
    double fieldWidth = 0;  // 0: the field takes what is left
    double maxWidth = 0;    // 0: no limit
    double cornerRadius;
    Rgba fill;
    TextRole role{.size = 12};
    Rgba textColor = VeltoStyle::fg0;
    double spacing = 6;
    const char* symbol = "magnifyingglass";
    double symbolSize = 11;
    Rgba symbolColor = VeltoStyle::fg3;
    Rgba border = VeltoStyle::line1;
    double borderWidth = PaneMetrics::hairline;
};

}  // namespace velto
