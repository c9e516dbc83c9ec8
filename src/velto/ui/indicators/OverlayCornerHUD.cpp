#include "velto/ui/indicators/OverlayCornerHUD.h"

#include "velto/core/indicators/CornerHUDLayout.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/CornerHUDView.h"
#include "velto/ui/indicators/OverlayPanel.h"

namespace velto {

OverlayCornerHUD::OverlayCornerHUD(const IndicatorContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      state_(std::make_unique<CornerHUDState>()),
      elapsed_(context_.timers, context_.clock, CornerHUDLayout::tick, [this](double seconds) { state_->setDuration(seconds); }) {}

OverlayCornerHUD::~OverlayCornerHUD() = default;

void OverlayCornerHUD::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setDuration(0);
    state_->setPartialText({});
    elapsed_.restart();
    present();
}

void OverlayCornerHUD::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    elapsed_.stop();
    if (panel_) position();
}

void OverlayCornerHUD::updatePartial(const std::string& text) {
    state_->setPartialText(text);
    if (panel_) position();
}

void OverlayCornerHUD::hide() {
    state_->setPhase(OverlayPhase::hidden);
    elapsed_.stop();
    if (panel_) panel_->fadeOut();
}

void OverlayCornerHUD::adoptSessionStart(std::chrono::system_clock::time_point start) {
    if (state_->phase() == OverlayPhase::hidden) return;
    elapsed_.adopt(start);
}

void OverlayCornerHUD::present() {
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<CornerHUDView>(*state_, context_.animator),
                                                CornerHUDLayout::panelSize, false);
    position();
    panel_->fadeIn();
}

void OverlayCornerHUD::position() {
    const auto screen = OverlayChrome::screenUnder(context_.screens.pointerLocation(), context_.screens);
    if (!screen) return;
    // The card's ideal size: growing, it widens to the left.
    panel_->fitToView();
    panel_->setOrigin(CornerHUDLayout::origin(screen->visibleFrame, panel_->size()));
}

}  // namespace velto
