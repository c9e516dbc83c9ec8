#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "platform/desktop/PermissionProbes.h"
#include "platform/desktop/TimerScheduler.h"
#include "platform/desktop/Workspace.h"

namespace velto {

// The four grants the application depends on, for the windows that show them.
// Every assignment of a grant notifies, changed or not. Main thread only.
class PermissionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool micGranted READ micGranted WRITE setMicGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted WRITE setAccessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted WRITE setInputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(bool speechGranted READ speechGranted WRITE setSpeechGranted NOTIFY speechGrantedChanged)

public:
    static constexpr std::chrono::milliseconds standardPollInterval{1500};

    // Reads the grants at once. The application file is what gets revealed;
    // polling runs on the scheduler.
    PermissionState(platform::desktop::PermissionProbes& probes, platform::desktop::Workspace& workspace,
                    platform::desktop::TimerScheduler& timers, std::filesystem::path applicationFile,
                    std::chrono::milliseconds pollInterval = standardPollInterval, QObject* parent = nullptr);
    ~PermissionState() override;

    bool micGranted() const { return micGranted_; }
    bool accessibilityGranted() const { return accessibilityGranted_; }
    bool inputMonitoringGranted() const { return inputMonitoringGranted_; }
    bool speechGranted() const { return speechGranted_; }
    void setMicGranted(bool granted);
    void setAccessibilityGranted(bool granted);
    void setInputMonitoringGranted(bool granted);
    void setSpeechGranted(bool granted);

    // Keeps the grants polled while it lives, and the probes watching what
    // the system announces. Several windows may need fresh grants at once, so
    // polling runs from the first hold (refreshing at once) until the last one
    // goes; a hold may outlive the state.
    class PollingHold {
    public:
        PollingHold() = default;
        PollingHold(PollingHold&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
        PollingHold& operator=(PollingHold&& other) noexcept;
        PollingHold(const PollingHold&) = delete;
        PollingHold& operator=(const PollingHold&) = delete;
        ~PollingHold() { release(); }

        bool isHeld() const { return !state_.isNull(); }
        void release();

    private:
        friend class PermissionState;
        explicit PollingHold(PermissionState* state) : state_(state) {}
        QPointer<PermissionState> state_;
    };

    bool allGranted() const;
    bool isPolling() const { return timer_ != nullptr; }
    int pollingHoldCount() const { return pollingHolds_; }

    void refresh();
    [[nodiscard]] PollingHold holdPolling();

    QCoro::Task<> requestMic();
    QCoro::Task<> requestSpeech();
    void requestAccessibility();
    void requestInputMonitoring();
    void checkMicrophone();
    void revealVeltoInFileManager();

signals:
    void micGrantedChanged(bool granted);
    void accessibilityGrantedChanged(bool granted);
    void inputMonitoringGrantedChanged(bool granted);
    void speechGrantedChanged(bool granted);

private:
    void schedulePoll();
    void releasePolling();

    platform::desktop::PermissionProbes& probes_;
    platform::desktop::Workspace& workspace_;
    platform::desktop::TimerScheduler& timers_;
    std::filesystem::path applicationFile_;
    std::chrono::milliseconds pollInterval_;
    bool micGranted_ = false;
    bool accessibilityGranted_ = false;
    bool inputMonitoringGranted_ = false;
    bool speechGranted_ = false;
    std::unique_ptr<platform::desktop::ScheduledTimer> timer_;
    int pollingHolds_ = 0;
};

}  // namespace velto
