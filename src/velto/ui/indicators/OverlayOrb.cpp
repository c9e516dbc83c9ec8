#include "velto/ui/indicators/OverlayOrb.h"

#include "velto/core/indicators/LevelHistory.h"
#include "velto/core/indicators/OrbLayout.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/OrbView.h"
#include "velto/ui/indicators/OverlayPanel.h"

namespace velto {

OverlayOrb::OverlayOrb(const IndicatorContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_unique<OrbState>()) {}

OverlayOrb::~OverlayOrb() = default;

void OverlayOrb::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setLevel(0);
    state_->setLevels(OrbState::initialLevels());
    present();
}

void OverlayOrb::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    state_->setLevel(0);
}

void OverlayOrb::update(float level) {
    const float scaled = OrbLayout::scaledLevel(level);
    state_->setLevel(scaled);
    state_->setLevels(withLevel(state_->levels(), scaled));
}

void OverlayOrb::hide() {
    state_->setPhase(OverlayPhase::hidden);
    if (panel_) panel_->fadeOut();
}

void OverlayOrb::present() {
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<OrbView>(*state_, context_.animator), OrbLayout::panelSize);
    panel_->fitToView();
    position();
    panel_->fadeIn();
}

void OverlayOrb::position() {
    const Point pointer = context_.screens.pointerLocation();
    const auto screen = OverlayChrome::screenUnder(pointer, context_.screens);
    if (!screen) return;
    const Point proposed = OrbLayout::proposedOrigin(screen->visibleFrame, panel_->size());
    panel_->setOrigin(OverlayChrome::clamp(proposed, panel_->size(), pointer, context_.screens));
}

}  // namespace velto
