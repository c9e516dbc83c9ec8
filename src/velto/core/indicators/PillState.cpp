#include "velto/core/indicators/PillState.h"

namespace velto {

void PillState::setPhase(OverlayPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void PillState::setLevels(const Levels& levels) {
    if (levels == levels_) return;
    levels_ = levels;
    emit levelsChanged();
}

void PillState::pushLevel(float level) {
    setLevels(withLevel(levels_, level));
}

void PillState::setDuration(double seconds) {
    if (seconds == duration_) return;
    duration_ = seconds;
    emit durationChanged();
}

void PillState::setPartialText(std::string text) {
    if (text == partialText_) return;
    partialText_ = std::move(text);
    emit partialTextChanged();
}

}  // namespace velto
