#pragma once

#include <QObject>

#include "velto/core/indicators/OverlayPhase.h"

namespace velto {

// What the sonic orb shows. Main thread only; each field signals its changes.
class SonicOrbState : public QObject {
    Q_OBJECT

public:
    static constexpr float initialPulse = 0.4f;

    explicit SonicOrbState(QObject* parent = nullptr) : QObject(parent) {}

    OverlayPhase phase() const { return phase_; }
    void setPhase(OverlayPhase phase);
    // The smoothed voice level, 0 to 1.
    float pulse() const { return pulse_; }
    void setPulse(float pulse);

signals:
    void phaseChanged();
    void pulseChanged();

private:
    OverlayPhase phase_ = OverlayPhase::hidden;
    float pulse_ = initialPulse;
};

}  // namespace velto
