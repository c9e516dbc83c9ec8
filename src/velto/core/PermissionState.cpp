#include "velto/core/PermissionState.h"

#include <QPointer>
#include <QUrl>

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

PermissionState::~PermissionState() = default;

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

void PermissionState::startPolling() {
    if (timer_) return;
    schedulePoll();
    refresh();
}

void PermissionState::schedulePoll() {
    QPointer<PermissionState> self(this);
    timer_ = timers_.schedule(pollInterval_, [self] {
        if (!self) return;
        self->schedulePoll();
        self->refresh();
    });
}

void PermissionState::stopPolling() {
    timer_.reset();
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

void PermissionState::requestAccessibility() {
    probes_.promptForAccessibility();
    openPrivacyPane("Privacy_Accessibility");
    revealVeltoInFinder();
    refresh();
}

void PermissionState::requestInputMonitoring() {
    probes_.requestListenEventAccess();
    openPrivacyPane("Privacy_ListenEvent");
    revealVeltoInFinder();
    refresh();
}

void PermissionState::openMicrophoneSettings() {
    openPrivacyPane("Privacy_Microphone");
}

void PermissionState::revealVeltoInFinder() {
    workspace_.revealInFileManager(applicationFile_);
}

void PermissionState::openPrivacyPane(const std::string& anchor) {
    std::string address = "x-apple.systempreferences:com.apple.preference.security?" + anchor;
    QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) return;
    probes_.openPrivacySettings(address);
}

}  // namespace velto
