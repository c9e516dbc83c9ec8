#include "velto/core/settings/SettingsWindowLayout.h"

#include <cmath>

namespace velto {

Rect SettingsWindowLayout::centredFrame(const Rect& visibleFrame, Size size) {
    return {std::round(visibleFrame.midX() - size.width / 2), std::round(visibleFrame.y + (visibleFrame.height - size.height) / 2),
            size.width, size.height};
}

}  // namespace velto
