#include "velto/core/RecordingOverlay.h"

#include "platform/desktop/UserDefaults.h"
#include "velto/core/MenuBarControlling.h"

namespace velto {

RecordingOverlay::RecordingOverlay(platform::desktop::UserDefaults& defaults, PresenterFactory factory,
                                   std::weak_ptr<MenuBarControlling> menuBar, OverlayVariant variant, WallClock clock)
    : defaults_(defaults),
      factory_(std::move(factory)),
      menuBar_(std::move(menuBar)),
      clock_(clock ? std::move(clock) : systemWallClock()),
      currentVariant_(variant),
      impl_(make(factory_, variant, menuBar_.lock())) {}

RecordingOverlay::~RecordingOverlay() = default;

std::unique_ptr<OverlayPresenting> RecordingOverlay::make(const PresenterFactory& factory, OverlayVariant variant,
                                                          std::shared_ptr<MenuBarControlling> menuBar) {
    if (variant == OverlayVariant::menuBarSwap && !menuBar) variant = OverlayVariant::pill;
    return factory(variant, std::move(menuBar));
}

void RecordingOverlay::setVariant(OverlayVariant variant) {
    if (variant == currentVariant_) return;
    impl_->hide();
    currentVariant_ = variant;
    defaults_.setString(overlayVariantKey, std::string(rawValue(variant)));
    impl_ = make(factory_, variant, menuBar_.lock());
    if (phase_ == Phase::hidden) return;
    impl_->showRecording();
    if (sessionStart_) impl_->adoptSessionStart(*sessionStart_);
    if (!lastPartial_.empty()) impl_->updatePartial(lastPartial_);
    if (phase_ == Phase::transcribing) impl_->showTranscribing();
}

void RecordingOverlay::showRecording() {
    phase_ = Phase::recording;
    sessionStart_ = clock_();
    lastPartial_.clear();
    impl_->showRecording();
}

void RecordingOverlay::hide() {
    phase_ = Phase::hidden;
    sessionStart_.reset();
    lastPartial_.clear();
    impl_->hide();
}

void RecordingOverlay::showTranscribing() {
    phase_ = Phase::transcribing;
    impl_->showTranscribing();
}

void RecordingOverlay::update(float level) {
    impl_->update(level);
}

void RecordingOverlay::updatePartial(const std::string& text) {
    lastPartial_ = text;
    impl_->updatePartial(text);
}

}  // namespace velto
