#pragma once

#include "velto/core/indicators/PartialTextState.h"

namespace velto {

// What the floating pill shows: phase, elapsed time, the newest partial text
// and the smoothed voice level. Main thread only; each field signals its changes.
class FloatingPillState : public TimedTextState {
    Q_OBJECT

public:
    static constexpr float initialPulse = 0.4f;

    using TimedTextState::TimedTextState;

    // The smoothed level, 0 to 1: the waveform's height.
    float pulse() const { return pulse_; }
    void setPulse(float pulse) {
        if (changeField(pulse_, pulse)) emit pulseChanged();
    }

signals:
    void pulseChanged();

private:
    float pulse_ = initialPulse;
};

}  // namespace velto
