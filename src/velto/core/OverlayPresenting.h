#pragma once

#include <chrono>
#include <string>

namespace velto {

// One look of the recording indicator. Main thread only.
class OverlayPresenting {
public:
    virtual ~OverlayPresenting() = default;

    // Also empties the partial text.
    virtual void showRecording() = 0;
    virtual void showTranscribing() = 0;
    virtual void update(float level) = 0;
    virtual void updatePartial(const std::string& text) = 0;
    virtual void hide() = 0;
    // Counts the recording's duration from this moment instead of from showRecording().
    virtual void adoptSessionStart(std::chrono::system_clock::time_point start) = 0;
};

}  // namespace velto
