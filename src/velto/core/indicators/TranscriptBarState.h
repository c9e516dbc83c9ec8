#pragma once

#include "velto/core/indicators/PartialTextState.h"

namespace velto {

// What the transcript bar shows: phase, the newest partial text and the
// latest scaled level. Main thread only; each field signals its changes.
class TranscriptBarState : public PartialTextState {
    Q_OBJECT

public:
    using PartialTextState::PartialTextState;

    // 0 to 1.
    float level() const { return level_; }
    void setLevel(float level) {
        if (changeField(level_, level)) emit levelChanged();
    }

signals:
    void levelChanged();

private:
    float level_ = 0;
};

}  // namespace velto
