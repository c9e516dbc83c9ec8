#include "velto/core/indicators/PillState.h"

#include "velto/core/indicators/StateField.h"

namespace velto {

void PillState::setPhase(OverlayPhase phase) {
    if (changeField(phase_, phase)) emit phaseChanged();
}

void PillState::setLevels(const Levels& levels) {
    if (changeField(levels_, levels)) emit levelsChanged();
}

void PillState::pushLevel(float level) {
    setLevels(withLevel(levels_, level));
}

void PillState::setDuration(double seconds) {
    if (changeField(duration_, seconds)) emit durationChanged();
}

void PillState::setPartialText(std::string text) {
    if (changeField(partialText_, std::move(text))) emit partialTextChanged();
}

}  // namespace velto
