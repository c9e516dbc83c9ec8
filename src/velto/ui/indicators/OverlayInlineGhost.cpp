#include "velto/ui/indicators/OverlayInlineGhost.h"

#include <QPointer>

#include "platform/desktop/TimerScheduler.h"
#include "velto/core/indicators/GhostLayout.h"
#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/GhostView.h"
#include "velto/ui/indicators/OverlayPanel.h"

namespace velto {

OverlayInlineGhost::OverlayInlineGhost(const IndicatorContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_unique<GhostState>()) {}

OverlayInlineGhost::~OverlayInlineGhost() = default;

void OverlayInlineGhost::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setPartialText({});
    state_->setUsingFallback(false);
    present();
    startAnchorTimer();
}

void OverlayInlineGhost::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    anchorTimer_.reset();
}

void OverlayInlineGhost::updatePartial(const std::string& text) {
    state_->setPartialText(text);
    if (panel_) panel_->fitToView();
    reposition();
}

void OverlayInlineGhost::hide() {
    state_->setPhase(OverlayPhase::hidden);
    anchorTimer_.reset();
    if (panel_) panel_->fadeOut();
}

void OverlayInlineGhost::present() {
    if (!panel_) {
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<GhostView>(*state_), GhostLayout::panelSize);
        QPointer<OverlayInlineGhost> self(this);
        // A longer text widens the tag: keep it inside the screen.
        panel_->onResize = [self] {
            if (self) self->place();
        };
    }
    panel_->fitToView();
    reposition();
    panel_->fadeIn();
}

void OverlayInlineGhost::startAnchorTimer() {
    QPointer<OverlayInlineGhost> self(this);
    anchorTimer_ = context_.timers.schedule(GhostLayout::anchorTick, [self] {
        if (!self) return;  // released by a variant switch
        self->reposition();
        self->startAnchorTimer();
    });
}

void OverlayInlineGhost::reposition() {
    if (!panel_) return;
    const auto caret = context_.caretAnchor ? context_.caretAnchor() : std::nullopt;
    anchor_ = caret.value_or(context_.screens.pointerLocation());
    state_->setUsingFallback(!caret);
    place();
}

void OverlayInlineGhost::place() {
    const Point proposed = GhostLayout::proposedOrigin(anchor_, panel_->size());
    panel_->setOrigin(OverlayChrome::clamp(proposed, panel_->size(), anchor_, context_.screens));
}

}  // namespace velto
