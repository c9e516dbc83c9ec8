#pragma once

#include <memory>

#include "velto/core/OverlayPresenting.h"

namespace velto {

class MenuBarControlling;

// The look without a panel: the menu-bar item is the indicator. It only feeds
// the item the level that its moving icon draws while recording, and resets
// the level when a recording or transcription starts and when it hides; the
// item's picture follows the dictation phase alone. Keeps the menu bar alive.
// Main thread only.
class OverlayMenuBarSwap : public OverlayPresenting {
public:
    explicit OverlayMenuBarSwap(std::shared_ptr<MenuBarControlling> menuBar);

    void showRecording() override;
    void showTranscribing() override;
    void update(float level) override;
    void updatePartial(const std::string&) override {}
    void hide() override;
    void adoptSessionStart(std::chrono::system_clock::time_point) override {}

private:
    std::shared_ptr<MenuBarControlling> menuBar_;
};

}  // namespace velto
