#pragma once

#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The colour families of a badge, in order.
enum class VeltoBadgeTone { neutral, sonic, ok, warn, live };

struct VeltoBadgeColors {
    Rgba text, fill, border;
    bool operator==(const VeltoBadgeColors&) const = default;
};

// A small tinted label pill: the label (unchanged case) padded 6 by 2 on a
// rounded rectangle with a hairline inside its edge.
struct VeltoBadgeLayout {
    static constexpr double horizontalPadding = 6, verticalPadding = 2;
    static constexpr double cornerRadius = 4;
    static constexpr double borderWidth = 0.5;
    static constexpr TextRole role{.size = 10, .weight = FontWeight::medium};

    static VeltoBadgeColors colors(VeltoBadgeTone tone);
};

}  // namespace velto
