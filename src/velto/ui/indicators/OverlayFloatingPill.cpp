#include "velto/ui/indicators/OverlayFloatingPill.h"

#include "velto/core/indicators/FloatingPillLayout.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/FloatingPillView.h"
#include "velto/ui/indicators/OverlayPanel.h"

namespace velto {

OverlayFloatingPill::OverlayFloatingPill(const IndicatorContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      state_(std::make_unique<FloatingPillState>()),
      elapsed_(context_.timers, context_.clock, FloatingPillLayout::tick, [this](double seconds) { state_->setDuration(seconds); }) {}

OverlayFloatingPill::~OverlayFloatingPill() = default;

void OverlayFloatingPill::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setDuration(0);
    state_->setPartialText({});
    state_->setPulse(FloatingPillState::initialPulse);
    elapsed_.restart();
    present();
}

void OverlayFloatingPill::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    elapsed_.stop();
}

void OverlayFloatingPill::update(float level) {
    state_->setPulse(FloatingPillLayout::smoothedPulse(state_->pulse(), level));
}

void OverlayFloatingPill::updatePartial(const std::string& text) {
    state_->setPartialText(text);
}

void OverlayFloatingPill::hide() {
    state_->setPhase(OverlayPhase::hidden);
    elapsed_.stop();
    if (panel_) panel_->fadeOut();
}

void OverlayFloatingPill::adoptSessionStart(std::chrono::system_clock::time_point start) {
    if (state_->phase() == OverlayPhase::hidden) return;
    elapsed_.adopt(start);
}

void OverlayFloatingPill::present() {
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<FloatingPillView>(*state_, context_.animator, context_.clock),
                                                FloatingPillLayout::panelSize);
    panel_->fitToView();
    // Centred now; a later change of width keeps the left edge until the next show.
    if (const auto screen = OverlayChrome::screenUnder(context_.screens.pointerLocation(), context_.screens))
        panel_->setOrigin(FloatingPillLayout::origin(screen->visibleFrame, panel_->size()));
    panel_->fadeIn();
}

}  // namespace velto
