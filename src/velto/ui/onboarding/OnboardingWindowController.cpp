#include "velto/ui/onboarding/OnboardingWindowController.h"

#include <QCloseEvent>

#include "velto/core/settings/AppActivation.h"

namespace velto {

OnboardingWindow::OnboardingWindow(std::function<void(OnboardingWindow&)> onClose) : onClose_(std::move(onClose)) {
    setWindowTitle(QString());
    setFixedSize(width, height);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    if (onClose_) onClose_(*this);
    event->accept();
}

OnboardingWindowController::OnboardingWindowController(PermissionState& permissions, AppActivation& activation,
                                                       std::function<void()> onFinish, QObject* parent)
    : QObject(parent), permissions_(permissions), activation_(activation), onFinish_(std::move(onFinish)) {}

OnboardingWindowController::~OnboardingWindowController() {
    window_.reset();
    for (const QPointer<OnboardingWindow>& closed : closed_) delete closed.data();
}

void OnboardingWindowController::show() {
    if (!window_) {
        pollingHold_ = permissions_.holdPolling();
        QPointer<OnboardingWindowController> self(this);
        window_ = std::make_unique<OnboardingWindow>([self](OnboardingWindow& closing) {
            if (self) self->windowWillClose(closing);
        });
    }
    activation_.setPolicy(AppActivation::Policy::regular);
    window_->show();
    window_->raise();
    window_->activateWindow();
    activation_.activateIgnoringOtherApps();
}

void OnboardingWindowController::windowWillClose(QWidget& closing) {
    if (!window_ || &closing != window_.get()) return;
    OnboardingWindow* window = window_.release();
    std::erase_if(closed_, [](const QPointer<OnboardingWindow>& closed) { return closed.isNull(); });
    closed_.emplace_back(window);
    window->deleteLater();
    pollingHold_.release();
    // onFinish may destroy this controller: nothing may follow it.
    auto finish = onFinish_;
    finish();
}

}  // namespace velto
