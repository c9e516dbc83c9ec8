#pragma once

#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// One row of the settings sidebar: the pane's symbol and title, a gap, the
// optional count badge, on a rounded shade when selected or hovered, inside a
// margin that holds the selection indicator. Measures are of the row's body,
// which sits `margin` inside the row's full width.
struct SidebarRowLayout {
    static constexpr double margin = 8;  // both sides; the indicator sits in the leading one
    static constexpr double height = 28;
    static constexpr double insetHorizontal = 10;
    static constexpr double spacing = 10;

    static constexpr double iconSize = 12, iconFrameWidth = 14;
    static constexpr FontWeight iconWeight = FontWeight::medium;
    static constexpr TextRole titleRole(bool selected) {
        return {.size = 13, .weight = selected ? FontWeight::medium : FontWeight::regular};
    }
    static constexpr Rgba iconColor(bool selected) { return selected ? VeltoStyle::fg0 : VeltoStyle::fg2; }
    static constexpr Rgba titleColor(bool selected) { return selected ? VeltoStyle::fg0 : VeltoStyle::fg1; }

    static constexpr TextRole badgeRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba badgeColor = VeltoStyle::fg2;
    static constexpr double badgeInsetHorizontal = 6, badgeInsetVertical = 1;
    static constexpr double badgeCornerRadius = 4;
    static constexpr Rgba badgeFill = Rgba::white(0.06);

    static constexpr double cornerRadius = 7;
    // The selection keeps its shade under the pointer.
    static constexpr Rgba shade(bool selected, bool hovered) {
        return selected ? Rgba::white(0.08) : hovered ? Rgba::white(0.04) : Rgba::clear();
    }

    // Left of the body, in the margin, vertically centred.
    static constexpr double indicatorWidth = 2, indicatorHeight = 16, indicatorCornerRadius = 2;
    static constexpr double indicatorOffset = -8;  // from the body's leading edge
    static constexpr LinearGradient indicatorFill = VeltoStyle::sonic;
};

}  // namespace velto
