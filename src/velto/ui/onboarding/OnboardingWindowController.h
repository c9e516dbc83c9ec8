#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "velto/core/PermissionState.h"
#include "velto/core/kit/Animator.h"

namespace platform::desktop {
class TimerScheduler;
class UserDefaults;
}  // namespace platform::desktop

namespace velto {

class AppActivation;
class OnboardingFlow;
class OnboardingView;

// The onboarding window: a decorated window without title text. Closing it
// by any path calls `onClose` first, while it still shows.
class OnboardingWindow : public QWidget {
    Q_OBJECT

public:
    // The flow becomes the window's child.
    OnboardingWindow(std::unique_ptr<OnboardingFlow> flow, const Animator& animator, std::function<void(OnboardingWindow&)> onClose);

    OnboardingFlow& flow() { return *flow_; }
    OnboardingView& view() { return *view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    OnboardingFlow* flow_;
    OnboardingView* view_;
    std::function<void(OnboardingWindow&)> onClose_;
};

// Owns the onboarding window while it is open; the grants are polled
// meanwhile. `onFinish` runs whenever the window closes, whether or not every
// step was gone through. Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    // The permissions and the services must outlive the controller; the
    // clock times the page's animations.
    OnboardingWindowController(PermissionState& permissions, platform::desktop::UserDefaults& defaults,
                               platform::desktop::TimerScheduler& timers, MonotonicClock clock, AppActivation& activation,
                               std::function<void()> onFinish, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Brings the open window forward, or builds and shows one.
    void show();
    OnboardingWindow* window() const { return window_.get(); }
    // The open window's close: polling is released, the application becomes
    // an accessory again and `onFinish` runs.
    void windowWillClose(QWidget& closing);

private:
    PermissionState& permissions_;
    platform::desktop::UserDefaults& defaults_;
    platform::desktop::TimerScheduler& timers_;
    MonotonicClock clock_;
    AppActivation& activation_;
    std::function<void()> onFinish_;
    std::unique_ptr<OnboardingWindow> window_;
    // Closed windows waiting for the event loop to delete them.
    std::vector<QPointer<OnboardingWindow>> closed_;
    PermissionState::PollingHold pollingHold_;
};

}  // namespace velto
