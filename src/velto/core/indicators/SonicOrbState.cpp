#include "velto/core/indicators/SonicOrbState.h"

namespace velto {

void SonicOrbState::setPhase(OverlayPhase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void SonicOrbState::setPulse(float pulse) {
    if (pulse == pulse_) return;
    pulse_ = pulse;
    emit pulseChanged();
}

}  // namespace velto
