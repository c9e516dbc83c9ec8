#include "velto/ui/onboarding/OnboardingWindowController.h"

#include <QCloseEvent>

#include "velto/core/onboarding/OnboardingFlow.h"
#include "velto/core/onboarding/OnboardingLayout.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/ui/kit/KeyboardFocus.h"
#include "velto/ui/onboarding/OnboardingView.h"

namespace velto {

OnboardingWindow::OnboardingWindow(std::unique_ptr<OnboardingFlow> flow, const Animator& animator,
                                   std::function<void(OnboardingWindow&)> onClose)
    : flow_(flow.release()), onClose_(std::move(onClose)) {
    flow_->setParent(this);
    setWindowTitle(QString());
    view_ = new OnboardingView(*flow_, animator, this);
    setFixedSize(int(OnboardingLayout::width), int(OnboardingLayout::height));
}

bool OnboardingWindow::focusNextPrevChild(bool next) {
    return kit::passFocusOn(*this, next);
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    if (onClose_) onClose_(*this);
    event->accept();
}

OnboardingWindowController::OnboardingWindowController(PermissionState& permissions, platform::desktop::UserDefaults& defaults,
                                                       platform::desktop::TimerScheduler& timers, MonotonicClock clock,
                                                       AppActivation& activation, std::function<void()> onFinish, QObject* parent)
    : QObject(parent),
      permissions_(permissions),
      defaults_(defaults),
      timers_(timers),
      clock_(std::move(clock)),
      activation_(activation),
      onFinish_(std::move(onFinish)) {}

OnboardingWindowController::~OnboardingWindowController() {
    window_.reset();
    for (const QPointer<OnboardingWindow>& closed : closed_) delete closed.data();
}

void OnboardingWindowController::show() {
    if (window_) {
        window_->raise();
        window_->activateWindow();
        activation_.activateIgnoringOtherApps();
        return;
    }
    // The window opens at once on the grants as last read, and moves once a
    // reading of its own lands; that one is asked for before polling starts,
    // so it need not wait for the poll's first.
    const int initialStep = OnboardingFlow::startingStep(permissions_, defaults_);
    QPointer<OnboardingWindowController> self(this);
    auto flow = std::make_unique<OnboardingFlow>(permissions_, defaults_, timers_, initialStep, [self] {
        if (self && self->window_) self->window_->close();
    });
    flow->startFromFreshReading();
    pollingHold_ = permissions_.holdPolling();
    window_ = std::make_unique<OnboardingWindow>(std::move(flow), Animator(timers_, clock_), [self](OnboardingWindow& closing) {
        if (self) self->windowWillClose(closing);
    });
    activation_.setPolicy(AppActivation::Policy::regular);
    window_->show();
    window_->raise();
    window_->activateWindow();
    activation_.activateIgnoringOtherApps();
    window_->flow().appeared();
}

void OnboardingWindowController::windowWillClose(QWidget& closing) {
    if (!window_ || &closing != window_.get()) return;
    OnboardingWindow* window = window_.release();
    std::erase_if(closed_, [](const QPointer<OnboardingWindow>& closed) { return closed.isNull(); });
    closed_.emplace_back(window);
    window->deleteLater();
    pollingHold_.release();
    activation_.setPolicy(AppActivation::Policy::accessory);
    // onFinish may destroy this controller: nothing may follow it.
    auto finish = onFinish_;
    finish();
}

}  // namespace velto
