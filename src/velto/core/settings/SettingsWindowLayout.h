#pragma once

#include <optional>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The settings window: an ordinary decorated window whose content is the
// sidebar beside the selected pane.
struct SettingsWindowLayout {
    static constexpr const char* title = "Ravik Settings";
    static constexpr Size contentSize{1080, 720};
    // The content reaches under the title bar, so the window's smallest frame
    // is its smallest content.
    static constexpr Size minimumSize{980, 620};
    static constexpr Rgba paneBackground = VeltoStyle::bg1;

    // The frame of that size centred in the screen's visible area, in whole
    // points (y up, as the screen is given).
    static Rect centredFrame(const Rect& visibleFrame, Size size);
};

}  // namespace velto
