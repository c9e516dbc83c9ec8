#include "velto/ui/indicators/OverlayStatusHUD.h"

#include "velto/core/EnginePreference.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/StatusHUDLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/HUDView.h"
#include "velto/ui/indicators/OverlayPanel.h"

namespace velto {

OverlayStatusHUD::OverlayStatusHUD(const IndicatorContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      state_(std::make_unique<HUDState>()),
      elapsed_(context_.timers, context_.clock, StatusHUDLayout::tick, [this](double seconds) { state_->setDuration(seconds); }) {}

OverlayStatusHUD::~OverlayStatusHUD() = default;

void OverlayStatusHUD::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setLevel(0);
    state_->setDuration(0);
    state_->setPartialText({});
    // Read at every show: a change of engine shows from the next recording.
    state_->setEngineName(std::string(shortName(enginePreference(context_.defaults))));
    elapsed_.restart();
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<HUDView>(*state_, context_.animator), StatusHUDLayout::panelSize,
                                                false);
    if (const auto screen = OverlayChrome::screenUnder(context_.screens.pointerLocation(), context_.screens))
        panel_->setFrame(StatusHUDLayout::frame(screen->visibleFrame));
    panel_->fadeIn();
}

void OverlayStatusHUD::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    state_->setLevel(0);
    elapsed_.stop();
}

void OverlayStatusHUD::update(float level) {
    state_->setLevel(StatusHUDLayout::scaledLevel(level));
}

void OverlayStatusHUD::updatePartial(const std::string& text) {
    state_->setPartialText(text);
}

void OverlayStatusHUD::hide() {
    state_->setPhase(OverlayPhase::hidden);
    elapsed_.stop();
    if (panel_) panel_->fadeOut();
}

void OverlayStatusHUD::adoptSessionStart(std::chrono::system_clock::time_point start) {
    if (state_->phase() == OverlayPhase::hidden) return;
    elapsed_.adopt(start);
}

}  // namespace velto
