#pragma once

#include <string>
#include <string_view>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The band on top of a settings pane: optional eyebrow, title, optional
// subtitle, optional trailing view, and a hairline along the bottom.
struct PaneHeaderLayout {
    static constexpr double insetTop = PaneMetrics::gutter, insetLeading = PaneMetrics::gutter, insetBottom = 18,
                            insetTrailing = PaneMetrics::gutter;
    static constexpr double rowSpacing = 24;    // text column to trailing view
    static constexpr double columnSpacing = 5;  // between the lines of the text column
    static constexpr double hairlineHeight = PaneMetrics::hairline;
    static constexpr double subtitleMaxWidth = 580;

    static constexpr TextRole eyebrowRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.8};
    static constexpr TextRole titleRole{.size = 22, .weight = FontWeight::semibold, .tracking = -0.4};
    static constexpr TextRole subtitleRole{.size = 13, .lineSpacing = 2};

    static constexpr Rgba eyebrowColor = VeltoStyle::fg3;
    static constexpr Rgba titleColor = VeltoStyle::fg0;
    static constexpr Rgba subtitleColor = VeltoStyle::fg1;
    static constexpr Rgba hairlineColor = VeltoStyle::line1;

    // Full Unicode upper case, independent of the locale; nothing trimmed.
    static std::string eyebrowText(std::string_view eyebrow);
};

// The upper-case caption over a group of controls (`PaneSectionLabel`) or one
// field (`PaneFieldLabel`): the same look, no padding of its own.
struct PaneCaptionLayout {
    static constexpr TextRole role{.size = 10, .weight = FontWeight::semibold, .tracking = 0.6};
    static constexpr Rgba color = VeltoStyle::fg3;

    static std::string text(std::string_view label) { return PaneHeaderLayout::eyebrowText(label); }
};

}  // namespace velto
