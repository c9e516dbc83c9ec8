#pragma once

#include <string>

#include "velto/core/indicators/PartialTextState.h"

namespace velto {

// What the status HUD shows: phase, elapsed time, the newest partial text,
// the scaled level and the engine in use. Main thread only; each field
// signals its changes.
class HUDState : public TimedTextState {
    Q_OBJECT

public:
    static constexpr const char* initialEngineName = "On-device (PocketSphinx)";

    using TimedTextState::TimedTextState;

    // 0 to 1.
    float level() const { return level_; }
    void setLevel(float level) {
        if (changeField(level_, level)) emit levelChanged();
    }
    const std::string& engineName() const { return engineName_; }
    void setEngineName(std::string name) {
        if (changeField(engineName_, std::move(name))) emit engineNameChanged();
    }

signals:
    void levelChanged();
    void engineNameChanged();

private:
    float level_ = 0;
    std::string engineName_ = initialEngineName;
};

}  // namespace velto
