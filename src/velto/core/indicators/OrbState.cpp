#include "velto/core/indicators/OrbState.h"

namespace velto {

void OrbState::setPhase(OverlayPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void OrbState::setLevel(float level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
}

void OrbState::setLevels(const Levels& levels) {
    if (levels == levels_) return;
    levels_ = levels;
    emit levelsChanged();
}

}  // namespace velto
