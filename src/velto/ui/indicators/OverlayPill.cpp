#include "velto/ui/indicators/OverlayPill.h"

#include <QPointer>

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/PillView.h"

namespace velto {

OverlayPill::OverlayPill(const IndicatorContext& context, QObject* parent)
    : QObject(parent),
      context_(context),
      state_(std::make_unique<PillState>()),
      elapsed_(context_.timers, context_.clock, PillLayout::tick, [this](double seconds) { state_->setDuration(seconds); }) {}

OverlayPill::~OverlayPill() = default;

void OverlayPill::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setLevels(PillState::initialLevels());
    state_->setDuration(0);
    state_->setPartialText({});
    elapsed_.restart();
    present();
}

void OverlayPill::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    elapsed_.stop();
}

void OverlayPill::update(float level) {
    state_->pushLevel(PillLayout::scaledLevel(level));
}

void OverlayPill::updatePartial(const std::string& text) {
    state_->setPartialText(text);
}

void OverlayPill::hide() {
    state_->setPhase(OverlayPhase::hidden);
    elapsed_.stop();
    if (panel_) panel_->fadeOut();
}

void OverlayPill::adoptSessionStart(std::chrono::system_clock::time_point start) {
    if (state_->phase() == OverlayPhase::hidden) return;
    elapsed_.adopt(start);
}

void OverlayPill::present() {
    if (!panel_) {
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<PillView>(*state_, context_.animator), PillLayout::panelSize);
        QPointer<OverlayPill> self(this);
        // A longer label widens the pill: keep it inside the screen.
        panel_->onResize = [self] {
            if (self) self->place({self->panel_->frame().x, self->panel_->frame().y});
        };
    }
    panel_->fitToView();
    anchor_ = context_.screens.pointerLocation();
    place(PillLayout::proposedOrigin(anchor_, panel_->size()));
    panel_->fadeIn();
}

void OverlayPill::place(Point origin) {
    panel_->setOrigin(OverlayChrome::clamp(origin, panel_->size(), anchor_, context_.screens));
}

}  // namespace velto
