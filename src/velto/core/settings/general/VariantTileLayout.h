#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// A tile of the indicator grid, top to bottom inside its padding: the
// miniature on a dark rounded well, the title (with the "STREAMING" badge
// while the look cannot be chosen) and the look's description.
struct VariantTileLayout {
    static constexpr double padding = 10;
    static constexpr double spacing = 8;

    static constexpr double previewHeight = 56;
    static constexpr double previewCornerRadius = 6;
    static constexpr Rgba previewFill = Rgba::black(0.35);

    static constexpr double titleRowSpacing = 6;
    static constexpr TextRole titleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr Rgba titleColor = VeltoStyle::fg0;

    static constexpr const char* badgeText = "STREAMING";
    static constexpr TextRole badgeRole{.size = 8.5, .weight = FontWeight::semibold, .tracking = 0.4};
    static constexpr Rgba badgeColor = VeltoStyle::warn;
    static constexpr double badgeInsetHorizontal = 4, badgeInsetVertical = 1;
    static constexpr double badgeCornerRadius = 3;
    static constexpr Rgba badgeFill = VeltoStyle::warn.opacity(0.15);

    static constexpr TextRole descriptionRole{.size = 10.5};
    static constexpr Rgba descriptionColor = VeltoStyle::fg2;
    static constexpr int descriptionMaxLines = 3;

    // Of the content only; the fill and border keep their strength.
    static constexpr double disabledOpacity = 0.45;

    static constexpr double cornerRadius = 9;
    static constexpr Rgba selectedFill = VeltoStyle::sonicAccent.opacity(0.14);
    static constexpr Rgba hoveredFill = Rgba::white(0.05);
    static constexpr Rgba restingFill = Rgba::white(0.02);
    static constexpr Rgba selectedBorder = VeltoStyle::sonicAccent.opacity(0.55);
    static constexpr double selectedBorderWidth = 1.2;
    static constexpr Rgba border = VeltoStyle::line1;
    static constexpr double borderWidth = PaneMetrics::hairline;

    static constexpr const char* disabledToolTip = "Needs a streaming engine - see the banner below.";

    static constexpr Rgba fill(bool selected, bool hovered, bool disabled) {
        if (selected) return selectedFill;
        return hovered && !disabled ? hoveredFill : restingFill;
    }
    static constexpr Rgba borderColor(bool selected) { return selected ? selectedBorder : border; }
    static constexpr double borderLineWidth(bool selected) { return selected ? selectedBorderWidth : borderWidth; }
};

}  // namespace velto
