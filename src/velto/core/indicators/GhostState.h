#pragma once

#include "velto/core/indicators/PartialTextState.h"

namespace velto {

// What the inline ghost shows: phase, the newest partial text and whether
// it hangs under the pointer because no caret was found. Main thread only;
// each field signals its changes.
class GhostState : public PartialTextState {
    Q_OBJECT

public:
    using PartialTextState::PartialTextState;

    bool usingFallback() const { return usingFallback_; }
    void setUsingFallback(bool usingFallback) {
        if (changeField(usingFallback_, usingFallback)) emit usingFallbackChanged();
    }

signals:
    void usingFallbackChanged();

private:
    bool usingFallback_ = false;
};

}  // namespace velto
