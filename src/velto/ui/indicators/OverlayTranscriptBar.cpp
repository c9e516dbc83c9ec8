#include "velto/ui/indicators/OverlayTranscriptBar.h"

#include "velto/core/indicators/OverlayChrome.h"
#include "velto/core/indicators/TranscriptBarLayout.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/ui/indicators/OverlayPanel.h"
#include "velto/ui/indicators/TranscriptBarView.h"

namespace velto {

OverlayTranscriptBar::OverlayTranscriptBar(const IndicatorContext& context, QObject* parent)
    : QObject(parent), context_(context), state_(std::make_unique<TranscriptBarState>()) {}

OverlayTranscriptBar::~OverlayTranscriptBar() = default;

void OverlayTranscriptBar::showRecording() {
    state_->setPhase(OverlayPhase::recording);
    state_->setLevel(0);
    state_->setPartialText({});
    if (!panel_)
        panel_ = std::make_unique<OverlayPanel>(context_, std::make_unique<TranscriptBarView>(*state_, context_.animator),
                                                TranscriptBarLayout::panelSize, false);
    // No clamp: on a narrow screen the bar sticks out on both sides.
    if (const auto screen = OverlayChrome::screenUnder(context_.screens.pointerLocation(), context_.screens))
        panel_->setFrame(TranscriptBarLayout::frame(screen->visibleFrame));
    panel_->fadeIn();
}

void OverlayTranscriptBar::showTranscribing() {
    state_->setPhase(OverlayPhase::transcribing);
    state_->setLevel(0);
}

void OverlayTranscriptBar::update(float level) {
    state_->setLevel(TranscriptBarLayout::scaledLevel(level));
}

void OverlayTranscriptBar::updatePartial(const std::string& text) {
    state_->setPartialText(text);
}

void OverlayTranscriptBar::hide() {
    state_->setPhase(OverlayPhase::hidden);
    if (panel_) panel_->fadeOut();
}

}  // namespace velto
