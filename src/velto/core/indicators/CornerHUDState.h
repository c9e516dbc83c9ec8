#pragma once

#include "velto/core/indicators/PartialTextState.h"

namespace velto {

// What the corner HUD shows: phase, elapsed time and the newest partial text.
class CornerHUDState : public TimedTextState {
public:
    using TimedTextState::TimedTextState;
};

}  // namespace velto
