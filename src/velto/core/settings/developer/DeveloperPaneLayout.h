#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The developer pane: header with "Hide overlay", one test row per look of
// the recording indicator, footer with "Disable developer mode".
struct DeveloperPaneLayout {
    static constexpr Rgba background = VeltoStyle::bg1;

    static constexpr double headerSpacing = 6, headerHorizontal = 24, headerTop = 56, headerBottom = 18;
    static constexpr const char* title = "Developer";
    static constexpr TextRole titleRole{.size = 22, .weight = FontWeight::semibold};
    static constexpr Rgba titleColor = VeltoStyle::fg0;
    static constexpr const char* description =
        "Live preview each on-screen overlay with simulated partial-text streaming. Useful for debugging positioning, growth, and "
        "truncation.";
    static constexpr TextRole descriptionRole{.size = 12};
    static constexpr Rgba descriptionColor = VeltoStyle::fg2;

    static constexpr const char* hideTitle = "Hide overlay";
    static constexpr TextRole hideRole{.size = 12, .weight = FontWeight::medium};
    static constexpr double hideHorizontal = 12, hideVertical = 6, hideCornerRadius = 6, hideDisabledOpacity = 0.5;
    static constexpr Rgba hideFill = VeltoStyle::bg3;
    static constexpr Rgba hideColor = VeltoStyle::fg1;

    static constexpr Rgba dividerColor = VeltoStyle::line1;

    static constexpr double listSpacing = 12, listHorizontal = 24, listVertical = 20;

    static constexpr double footerHorizontal = 24, footerVertical = 12, footerSpacing = 8;
    static constexpr const char* footerSymbol = "exclamationmark.shield";
    static constexpr double footerSymbolSize = 13;
    static constexpr Rgba footerSymbolColor = VeltoStyle::warn;
    static constexpr const char* footerText = "Developer mode is on. Hidden until you tap the sidebar version label seven times.";
    static constexpr TextRole footerTextRole{.size = 11};
    static constexpr Rgba footerTextColor = VeltoStyle::fg2;
    static constexpr const char* disableTitle = "Disable developer mode";
    static constexpr TextRole disableRole{.size = 11, .weight = FontWeight::medium};
    static constexpr Rgba disableColor = VeltoStyle::warn;
    static constexpr double disableHorizontal = 10, disableVertical = 5, disableCornerRadius = 5,
                            disableBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba disableBorder = VeltoStyle::warn.opacity(0.4);

    // One test row.
    static constexpr double rowPadding = 14, rowSpacing = 8, rowCornerRadius = 8, rowBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba rowFill = VeltoStyle::bg2;
    static constexpr Rgba rowBorderActive = VeltoStyle::sonicAccent.opacity(0.45);
    static constexpr Rgba rowBorder = VeltoStyle::line1;
    static constexpr double titleRowSpacing = 8, buttonRowSpacing = 8;
    static constexpr TextRole variantNameRole{.size = 14, .weight = FontWeight::semibold};
    static constexpr Rgba variantNameColor = VeltoStyle::fg0;
    static constexpr TextRole variantDescriptionRole{.size = 11};
    static constexpr Rgba variantDescriptionColor = VeltoStyle::fg3;
    static constexpr const char* activeBadge = "Active";
    static constexpr TextRole activeBadgeRole{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr Rgba activeBadgeColor = VeltoStyle::sonicAccent;
    static constexpr Rgba activeBadgeFill = VeltoStyle::sonicAccent.opacity(0.18);
    static constexpr double activeBadgeHorizontal = 6, activeBadgeVertical = 2, activeBadgeCornerRadius = 4;
    static constexpr TextRole lengthRole{.size = 12, .weight = FontWeight::medium};
    static constexpr Rgba lengthColor = VeltoStyle::fg1;
    static constexpr Rgba lengthFill = VeltoStyle::bg3;
    static constexpr double lengthVertical = 6, lengthCornerRadius = 6;
};

}  // namespace velto
