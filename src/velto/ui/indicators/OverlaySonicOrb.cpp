#include "velto/ui/indicators/OverlaySonicOrb.h"

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/SonicOrbLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/SonicOrbView.h"

namespace velto {

OverlaySonicOrb::OverlaySonicOrb(const IndicatorContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_unique<SonicOrbState>()) {}

OverlaySonicOrb::~OverlaySonicOrb() = default;

void OverlaySonicOrb::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setPulse(SonicOrbState::initialPulse);
    present();
}

void OverlaySonicOrb::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
}

void OverlaySonicOrb::update(float level) {
    state_->setPulse(SonicOrbLayout::smoothedPulse(state_->pulse(), level));
}

void OverlaySonicOrb::hide() {
    state_->setPhase(OverlayPhase::hidden);
    if (panel_) panel_->fadeOut();
}

void OverlaySonicOrb::present() {
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<SonicOrbView>(*state_, context_.animator, context_.clock),
                                                SonicOrbLayout::panelSize);
    panel_->fitToView();
    // No clamp: the corner of the pointer's screen, as it is.
    if (const auto screen = OverlayChrome::screenUnder(context_.screens.pointerLocation(), context_.screens))
        panel_->setOrigin(SonicOrbLayout::origin(screen->visibleFrame, panel_->size()));
    panel_->fadeIn();
}

}  // namespace velto
