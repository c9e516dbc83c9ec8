#pragma once

#include "velto/core/kit/Fill.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// Colour schemes and sizes of the settings panes' button, in order.
enum class VeltoBtnKind { primary, secondary, ghost, sonic, danger };
enum class VeltoBtnSize { sm, md, lg };

struct VeltoButtonMetrics {
    double horizontalPadding = 0;
    double height = 0;
    double iconSize = 0;
    double titleSize = 0;
    bool operator==(const VeltoButtonMetrics&) const = default;
};

struct VeltoButtonColors {
    Rgba foreground;  // title and icon
    Fill fill;
    Rgba border;
    bool operator==(const VeltoButtonColors&) const = default;
};

// An optional icon and the title, 6 apart, padded horizontally, at the size's
// fixed height, over a rounded rectangle with a border inside its edge.
struct VeltoButtonLayout {
    static constexpr double iconSpacing = 6;
    static constexpr double cornerRadius = 7;
    static constexpr double borderWidth = 1;

    static VeltoButtonMetrics metrics(VeltoBtnSize size);
    // Medium weight at the size's title and icon sizes.
    static TextRole titleRole(VeltoBtnSize size);
    static TextRole iconRole(VeltoBtnSize size);
    // Hover changes only the fills of secondary, ghost and danger.
    static VeltoButtonColors colors(VeltoBtnKind kind, bool hovered);
};

}  // namespace velto
