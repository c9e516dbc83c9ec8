#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/desktop/PermissionProbes.h"
#include "platform/desktop/TimerScheduler.h"
#include "platform/desktop/Workspace.h"
#include "velto/core/SerialWorker.h"

namespace velto {

class MainTask;

// The four grants the application depends on, for the windows that show them.
// A grant notifies only when it changed: a window built again on every poll
// would lose a press held across it. Main thread only; the probes, which may
// wait on the sound server or the session bus, are asked on a thread of the
// state's own after the first reading, and the answers are assigned here
// when they come.
class PermissionState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool micGranted READ micGranted WRITE setMicGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted WRITE setAccessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted WRITE setInputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(bool speechGranted READ speechGranted WRITE setSpeechGranted NOTIFY speechGrantedChanged)

public:
    static constexpr std::chrono::milliseconds standardPollInterval{1500};

    // Reads the grants at once, so a new state shows the true ones. The
    // application file is what gets revealed; polling runs on the scheduler.
    // The probes must outlive the state.
    PermissionState(platform::desktop::PermissionProbes& probes, platform::desktop::Workspace& workspace,
                    platform::desktop::TimerScheduler& timers, std::filesystem::path applicationFile,
                    std::chrono::milliseconds pollInterval = standardPollInterval, QObject* parent = nullptr);
    ~PermissionState() override;

    bool micGranted() const { return micGranted_; }
    // What the last microphone reading found. When the sound server could not
    // be asked (it does not run or does not answer), nothing is known of the
    // microphone, and micGranted is false meanwhile.
    platform::desktop::MicrophoneAccess microphoneAccess() const { return microphoneAccess_; }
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

    // Reads the four grants again; they are assigned when the answers come.
    // Reads run one at a time, and those asked for while one runs share the
    // next, so a stalled probe never piles reads up.
    void refresh();
    // Ends once a reading begun after this call has been assigned.
    QCoro::Task<> refreshed();
    // The probes are being asked, or a reading waits for its turn.
    bool isAsking() const { return reading_ || nextReading_ || requests_ > 0 || microphoneReadings_ > 0; }
    [[nodiscard]] PollingHold holdPolling();

    // Each asks the probes, then reads the grants again; the tasks end once
    // the new grants are assigned, and run on if dropped.
    QCoro::Task<> requestMic();
    QCoro::Task<> requestSpeech();
    QCoro::Task<> requestAccessibility();
    QCoro::Task<> requestInputMonitoring();
    void checkMicrophone();
    void revealVeltoInFileManager();

signals:
    void microphoneAccessChanged(platform::desktop::MicrophoneAccess access);
    void micGrantedChanged(bool granted);
    void accessibilityGrantedChanged(bool granted);
    void inputMonitoringGrantedChanged(bool granted);
    void speechGrantedChanged(bool granted);

private:
    struct Grants;

    void schedulePoll();
    void releasePolling();
    void assign(const Grants& grants);
    // Assigns both before telling either, microphone access first, so
    // whoever follows one sees both.
    void assignMicrophone(platform::desktop::MicrophoneAccess access);
    std::shared_ptr<MainTask> scheduleReading();
    std::shared_ptr<MainTask> startReading(std::shared_ptr<MainTask> after);
    void readMicrophone();
    // Runs the request on the probes' thread, then reads the grants again.
    QCoro::Task<> askThenRefresh(std::function<void(platform::desktop::PermissionProbes&)> request);

    platform::desktop::PermissionProbes& probes_;
    platform::desktop::Workspace& workspace_;
    platform::desktop::TimerScheduler& timers_;
    std::filesystem::path applicationFile_;
    std::chrono::milliseconds pollInterval_;
    bool micGranted_ = false;
    platform::desktop::MicrophoneAccess microphoneAccess_ = platform::desktop::MicrophoneAccess::unavailable;
    bool accessibilityGranted_ = false;
    bool inputMonitoringGranted_ = false;
    bool speechGranted_ = false;
    std::unique_ptr<platform::desktop::ScheduledTimer> timer_;
    int pollingHolds_ = 0;
    std::shared_ptr<MainTask> reading_;      // under way
    std::shared_ptr<MainTask> nextReading_;  // begins when reading_ has ended
    int requests_ = 0;                       // under way
    int microphoneReadings_ = 0;             // under way
    SerialWorker probing_;                   // last: its calls use the probes
};

}  // namespace velto
