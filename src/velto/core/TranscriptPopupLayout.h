#pragma once

#include <optional>
#include <string>

#include "velto/core/ScreenGeometry.h"

namespace velto {

// The transcript popup's measures and placement, apart from its widgets.
struct TranscriptPopupLayout {
    static constexpr double cardWidth = 460;
    static constexpr double outerPadding = 10;  // room for the card's shadow
    static constexpr double panelWidth = cardWidth + 2 * outerPadding;
    static constexpr double initialContentWidth = 460;
    static constexpr double initialContentHeight = 160;
    static constexpr double topOffsetFraction = 0.28;

    // What the transcript row shows for the text.
    static std::string transcriptRowText(const std::string& text);

    // The panel's origin (bottom-left origin coordinates): centred
    // horizontally on the main screen's visible frame, its top edge 28 % of
    // the visible height below the top. Nothing without a main screen: the
    // panel is centred then.
    static std::optional<Point> panelOrigin(const std::optional<Rect>& mainScreenVisibleFrame, Size panelSize);

    // The same placement for a window system with the top-left origin: the
    // visible frame and the result are top-left rectangles.
    static std::optional<Point> panelTopLeft(const std::optional<Rect>& visibleFrameTopLeft, double primaryScreenHeight, Size panelSize);
};

}  // namespace velto
