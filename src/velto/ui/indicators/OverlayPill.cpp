#include "velto/ui/indicators/OverlayPill.h"

#include <QPointer>

#include "platform/desktop/TimerScheduler.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/PillLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/PillView.h"

namespace velto {

namespace {
double secondsBetween(std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point now) {
    return std::chrono::duration<double>(now - start).count();
}
}  // namespace

OverlayPill::OverlayPill(const IndicatorContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_unique<PillState>()) {}

OverlayPill::~OverlayPill() = default;

void OverlayPill::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setLevels(PillState::initialLevels());
    state_->setDuration(0);
    state_->setPartialText({});
    startTime_ = context_.clock();
    startDurationTimer();
    present();
}

void OverlayPill::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    durationTimer_.reset();
}

void OverlayPill::update(float level) {
    state_->pushLevel(PillLayout::scaledLevel(level));
}

void OverlayPill::updatePartial(const std::string& text) {
    state_->setPartialText(text);
}

void OverlayPill::hide() {
    state_->setPhase(OverlayPhase::hidden);
    durationTimer_.reset();
    if (panel_) panel_->fadeOut();
}

void OverlayPill::adoptSessionStart(std::chrono::system_clock::time_point start) {
    if (state_->phase() == OverlayPhase::hidden) return;
    startTime_ = start;
    state_->setDuration(secondsBetween(start, context_.clock()));
    startDurationTimer();
}

void OverlayPill::startDurationTimer() {
    const auto start = startTime_.value_or(context_.clock());
    QPointer<OverlayPill> self(this);
    durationTimer_ = context_.timers.schedule(PillLayout::tick, [self, start] {
        if (!self) return;  // released by a variant switch
        self->state_->setDuration(secondsBetween(start, self->context_.clock()));
        self->startDurationTimer();
    });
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
