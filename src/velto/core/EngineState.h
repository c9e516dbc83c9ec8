#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "velto/core/EnginePreference.h"

namespace platform::desktop {
class UserDefaults;
class UserNotificationCenter;
}  // namespace platform::desktop

namespace velto {

// Which engine the user chose, which one the coordinator runs and which one
// waits for its download. Lives on the main thread; each field signals its
// changes.
class EngineState : public QObject {
    Q_OBJECT

public:
    // Live and selected are the stored choice, pending the stored pending
    // engine. The defaults must outlive the state.
    EngineState(platform::desktop::UserDefaults& defaults, std::shared_ptr<platform::desktop::UserNotificationCenter> notifications,
                QObject* parent = nullptr);

    EnginePreference live() const { return live_; }
    void setLive(EnginePreference preference);
    EnginePreference selected() const { return selected_; }
    void setSelected(EnginePreference preference);
    std::optional<EnginePreference> pending() const { return pending_; }
    void setPending(std::optional<EnginePreference> preference);
    // Only the settings window writes and reads it.
    int sidecarChangeCount() const { return sidecarChangeCount_; }
    void setSidecarChangeCount(int count);

    // Whether the coordinator switched engines at once. Replaced by the
    // application; by default it does nothing.
    std::function<bool()> tryReconcileNow = [] { return false; };
    // Called after an engine's model files were deleted.
    std::function<void(EnginePreference)> onModelDeleted = [](EnginePreference) {};

    bool needsReload() const { return live_ != selected_; }

    // A downloaded engine becomes the choice; the coordinator is asked to follow.
    void selectReady(EnginePreference preference);
    // The engine becomes the choice once its download completes.
    void queueDownload(EnginePreference preference);
    // The pending engine, if any, becomes the choice.
    void promotePending();
    // Forgets the pending engine (its download failed), stored and shown; the
    // choice stays.
    void clearPending();
    // Tells the user the engine's download finished; whether the notice is
    // shown is not reported.
    void postDownloadReadyNotification(EnginePreference preference);

signals:
    void liveChanged();
    void selectedChanged();
    void pendingChanged();
    void sidecarChangeCountChanged();

private:
    platform::desktop::UserDefaults& defaults_;
    std::shared_ptr<platform::desktop::UserNotificationCenter> notifications_;
    EnginePreference live_;
    EnginePreference selected_;
    std::optional<EnginePreference> pending_;
    int sidecarChangeCount_ = 0;
};

}  // namespace velto
