#include "velto/core/menubar/OverlayMenuBarSwap.h"

#include "velto/core/MenuBarControlling.h"
#include "velto/core/indicators/OverlayChrome.h"

namespace velto {

OverlayMenuBarSwap::OverlayMenuBarSwap(std::shared_ptr<MenuBarControlling> menuBar) : menuBar_(std::move(menuBar)) {}

void OverlayMenuBarSwap::showRecording() {
    menuBar_->setRecordingTintLevel(0);
}

void OverlayMenuBarSwap::showTranscribing() {
    menuBar_->setRecordingTintLevel(0);
}

void OverlayMenuBarSwap::update(float level) {
    menuBar_->setRecordingTintLevel(OverlayChrome::usableLevel(level));
}

void OverlayMenuBarSwap::hide() {
    menuBar_->setRecordingTintLevel(0);
}

}  // namespace velto
