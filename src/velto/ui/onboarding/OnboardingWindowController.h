#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "velto/core/PermissionState.h"

namespace velto {

class AppActivation;

// The onboarding window: a decorated window without title text. Closing it
// by any path calls `onClose` first, while it still shows.
class OnboardingWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 820;
    static constexpr int height = 560;

    explicit OnboardingWindow(std::function<void(OnboardingWindow&)> onClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void(OnboardingWindow&)> onClose_;
};

// Owns the onboarding window while it is open; the grants are polled
// meanwhile. `onFinish` runs whenever the window closes, whether or not every
// step was gone through. Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    // The permissions and the activation must outlive the controller.
    OnboardingWindowController(PermissionState& permissions, AppActivation& activation, std::function<void()> onFinish,
                               QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Brings the open window forward, or builds and shows one.
    void show();
    OnboardingWindow* window() const { return window_.get(); }
    // The open window's close: polling is released and `onFinish` runs.
    void windowWillClose(QWidget& closing);

private:
    PermissionState& permissions_;
    AppActivation& activation_;
    std::function<void()> onFinish_;
    std::unique_ptr<OnboardingWindow> window_;
    // Closed windows waiting for the event loop to delete them.
    std::vector<QPointer<OnboardingWindow>> closed_;
    PermissionState::PollingHold pollingHold_;
};

}  // namespace velto
