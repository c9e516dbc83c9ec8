#pragma once

#include "velto/core/MenuBarViewState.h"

namespace velto {

// The menu-bar item as dictation drives it. Main thread only.
class MenuBarControlling {
public:
    virtual ~MenuBarControlling() = default;

    virtual MenuBarViewState& state() = 0;
    // Redraws the item and its tooltip for the phase.
    virtual void updateButton(const MenuBarViewState::Phase& phase) = 0;
    // The latest audio level (0 to 1) while recording.
    virtual void setRecordingTintLevel(float level) = 0;
};

}  // namespace velto
