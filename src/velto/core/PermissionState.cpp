#include "velto/core/PermissionState.h"

namespace velto {

PermissionState::PermissionState(platform::desktop::PermissionProbes& probes, platform::desktop::Workspace& workspace,
                                 platform::desktop::TimerScheduler& timers, std::filesystem::path applicationFile,
                                 std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent),
      probes_(probes),
      workspace_(workspace),
      timers_(timers),
      applicationFile_(std::move(applicationFile)),
      pollInterval_(pollInterval) {
    refresh();
}

PermissionState::~PermissionState() {
    if (pollingHolds_ > 0) probes_.stopWatching();
}

void PermissionState::setMicGranted(bool granted) {
    micGranted_ = granted;
    emit micGrantedChanged(granted);
}

void PermissionState::setAccessibilityGranted(bool granted) {
    accessibilityGranted_ = granted;
    emit accessibilityGrantedChanged(granted);
}

void PermissionState::setInputMonitoringGranted(bool granted) {
    inputMonitoringGranted_ = granted;
    emit inputMonitoringGrantedChanged(granted);
}

void PermissionState::setSpeechGranted(bool granted) {
    speechGranted_ = granted;
    emit speechGrantedChanged(granted);
}

bool PermissionState::allGranted() const {
    return micGranted_ && accessibilityGranted_ && inputMonitoringGranted_ && speechGranted_;
}

void PermissionState::refresh() {
    setMicGranted(probes_.microphoneAuthorized());
    setAccessibilityGranted(probes_.accessibilityTrusted());
    setInputMonitoringGranted(probes_.listenEventAccess());
    setSpeechGranted(probes_.speechRecognitionAuthorized());
}

PermissionState::PollingHold PermissionState::holdPolling() {
    if (pollingHolds_++ == 0) {
        // What the system announces (the microphone) follows its changes;
        // the rest is read on every tick.
        QPointer<PermissionState> self(this);
        probes_.startWatching([self] {
            if (self) self->setMicGranted(self->probes_.microphoneAuthorized());
        });
        schedulePoll();
        refresh();
    }
    return PollingHold(this);
}

void PermissionState::releasePolling() {
    if (pollingHolds_ > 0 && --pollingHolds_ == 0) {
        timer_.reset();
        probes_.stopWatching();
    }
}

PermissionState::PollingHold& PermissionState::PollingHold::operator=(PollingHold&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

void PermissionState::PollingHold::release() {
    if (auto* state = std::exchange(state_, nullptr).data()) state->releasePolling();
}

void PermissionState::schedulePoll() {
    QPointer<PermissionState> self(this);
    timer_ = timers_.schedule(pollInterval_, [self] {
        if (!self) return;
        self->schedulePoll();
        self->refresh();
    });
}

// The answers are not used: refresh() reads what the system decided.
QCoro::Task<> PermissionState::requestMic() {
    probes_.requestMicrophoneAccess();
    refresh();
    co_return;
}

QCoro::Task<> PermissionState::requestSpeech() {
    probes_.requestSpeechRecognitionAccess();
    refresh();
    co_return;
}

// The desktop has no privacy pages: turning the accessibility bus on is the
// one grant that can be given from here; the others are re-read.
void PermissionState::requestAccessibility() {
    probes_.promptForAccessibility();
    refresh();
}

void PermissionState::requestInputMonitoring() {
    probes_.requestListenEventAccess();
    refresh();
}

void PermissionState::checkMicrophone() {
    probes_.requestMicrophoneAccess();
    refresh();
}

void PermissionState::revealVeltoInFileManager() {
    workspace_.revealInFileManager(applicationFile_);
}

}  // namespace velto
