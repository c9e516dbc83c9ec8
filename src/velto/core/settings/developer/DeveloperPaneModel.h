#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "velto/core/OverlayVariant.h"
#include "velto/core/settings/developer/TestLength.h"

namespace platform::desktop {
class TimerScheduler;
class UserDefaults;
}  // namespace platform::desktop

namespace velto {

class MenuBarControlling;
class OverlayPresenting;

// The developer pane's test bench: one indicator of its own at a time, shown
// recording and fed a simulated transcript word by word with simulated
// levels, then hidden. It never touches the application's indicator. Main
// thread only; going away hides the test indicator.
class DeveloperPaneModel : public QObject {
    Q_OBJECT

public:
    using PresenterFactory = std::function<std::unique_ptr<OverlayPresenting>(OverlayVariant, std::shared_ptr<MenuBarControlling>)>;

    struct ActiveOverlay {
        OverlayVariant variant;
        TestLength length;
        std::shared_ptr<OverlayPresenting> impl;
    };

    static constexpr std::chrono::milliseconds wordInterval{150};
    static constexpr std::chrono::milliseconds holdBeforeHide{1200};

    // The defaults and timers must outlive the model.
    DeveloperPaneModel(platform::desktop::UserDefaults& defaults, PresenterFactory factory,
                       std::shared_ptr<platform::desktop::TimerScheduler> timers, QObject* parent = nullptr);
    ~DeveloperPaneModel() override;

    const std::optional<ActiveOverlay>& active() const;
    bool isActive(OverlayVariant variant) const;

    // Hides any test indicator first, then shows a new one and starts its feed.
    void present(OverlayVariant variant, TestLength length);
    void hideActive();
    // Hides the test indicator and switches developer mode off.
    void disableDeveloperMode();

    // The level fed with the i-th word (from 1).
    static float level(int word);

    struct State;

signals:
    void activeChanged();

private:
    platform::desktop::UserDefaults& defaults_;
    PresenterFactory factory_;
    std::shared_ptr<State> state_;
};

}  // namespace velto
