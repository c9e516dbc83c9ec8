#include "velto/core/PermissionState.h"

#include <optional>

#include "platform/desktop/DesktopLog.h"
#include "velto/core/MainTask.h"

namespace velto {

using platform::desktop::MicrophoneAccess;

struct PermissionState::Grants {
    MicrophoneAccess mic = MicrophoneAccess::unavailable;
    bool accessibility = false;
    bool inputMonitoring = false;
    bool speech = false;

    static Grants read(platform::desktop::PermissionProbes& probes) {
        return {probes.microphoneAccess(), probes.accessibilityTrusted(), probes.listenEventAccess(), probes.speechRecognitionAuthorized()};
    }
};

PermissionState::PermissionState(platform::desktop::PermissionProbes& probes, platform::desktop::Workspace& workspace,
                                 platform::desktop::TimerScheduler& timers, std::filesystem::path applicationFile,
                                 std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent),
      probes_(probes),
      workspace_(workspace),
      timers_(timers),
      applicationFile_(std::move(applicationFile)),
      pollInterval_(pollInterval) {
    assign(Grants::read(probes_));
}

PermissionState::~PermissionState() {
    // Waits for a probe under way, which the owner's probes outlive.
    probing_.shutDown();
    if (pollingHolds_ > 0) probes_.stopWatching();
}

void PermissionState::setMicGranted(bool granted) {
    if (std::exchange(micGranted_, granted) != granted) emit micGrantedChanged(granted);
}

void PermissionState::setAccessibilityGranted(bool granted) {
    if (std::exchange(accessibilityGranted_, granted) != granted) emit accessibilityGrantedChanged(granted);
}

void PermissionState::setInputMonitoringGranted(bool granted) {
    if (std::exchange(inputMonitoringGranted_, granted) != granted) emit inputMonitoringGrantedChanged(granted);
}

void PermissionState::setSpeechGranted(bool granted) {
    if (std::exchange(speechGranted_, granted) != granted) emit speechGrantedChanged(granted);
}

bool PermissionState::allGranted() const {
    return micGranted_ && accessibilityGranted_ && inputMonitoringGranted_ && speechGranted_;
}

void PermissionState::assign(const Grants& grants) {
    assignMicrophone(grants.mic);
    setAccessibilityGranted(grants.accessibility);
    setInputMonitoringGranted(grants.inputMonitoring);
    setSpeechGranted(grants.speech);
}

void PermissionState::assignMicrophone(MicrophoneAccess access) {
    const bool granted = access == MicrophoneAccess::granted;
    const bool accessChanged = std::exchange(microphoneAccess_, access) != access;
    const bool grantChanged = std::exchange(micGranted_, granted) != granted;
    if (accessChanged) emit microphoneAccessChanged(access);
    if (grantChanged) emit micGrantedChanged(granted);
}

void PermissionState::refresh() {
    scheduleReading();
}

QCoro::Task<> PermissionState::refreshed() {
    auto reading = scheduleReading();
    co_await reading->completion();
}

std::shared_ptr<MainTask> PermissionState::scheduleReading() {
    if (!reading_) return reading_ = startReading(nullptr);
    if (!nextReading_) nextReading_ = startReading(reading_);
    return nextReading_;
}

// A reading asks the probes only once the one before it has ended, so
// whoever joins it before then gets answers given after asking.
std::shared_ptr<MainTask> PermissionState::startReading(std::shared_ptr<MainTask> after) {
    QPointer<PermissionState> self(this);
    return MainTask::start([self, after](MainTask& task) -> QCoro::Task<> {
        if (after) co_await after->completion();
        if (!self) co_return;
        if (self->nextReading_.get() == &task) self->reading_ = std::exchange(self->nextReading_, nullptr);
        auto reading = self->probing_.run([&probes = self->probes_] { return Grants::read(probes); });
        std::optional<Grants> grants;
        try {
            grants = co_await std::move(reading);
        } catch (const SerialWorker::Gone&) {
            co_return;
        } catch (const std::exception& error) {
            platform::desktop::logDesktop(platform::log::OsLogType::error, "Permissions",
                                          std::string("Reading the grants failed: ") + error.what());
        }
        if (self->reading_.get() == &task) self->reading_.reset();
        if (grants) self->assign(*grants);
    });
}

void PermissionState::readMicrophone() {
    QPointer<PermissionState> self(this);
    MainTask::start([self](MainTask&) -> QCoro::Task<> {
        if (!self) co_return;
        ++self->microphoneReadings_;
        auto reading = self->probing_.run([&probes = self->probes_] { return probes.microphoneAccess(); });
        MicrophoneAccess access = MicrophoneAccess::unavailable;
        try {
            access = co_await std::move(reading);
        } catch (const SerialWorker::Gone&) {
            co_return;
        }
        --self->microphoneReadings_;
        self->assignMicrophone(access);
    });
}

PermissionState::PollingHold PermissionState::holdPolling() {
    if (pollingHolds_++ == 0) {
        // What the system announces (the microphone) follows its changes;
        // the rest is read on every tick.
        QPointer<PermissionState> self(this);
        probes_.startWatching([self] {
            if (self) self->readMicrophone();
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

// The answers are not used: the grants read afterwards say what the system
// decided.
QCoro::Task<> PermissionState::askThenRefresh(std::function<void(platform::desktop::PermissionProbes&)> request) {
    ++requests_;
    auto asking = probing_.run([&probes = probes_, request = std::move(request)] { request(probes); });
    try {
        co_await std::move(asking);
    } catch (const SerialWorker::Gone&) {
        co_return;  // the state went meanwhile
    } catch (const std::exception& error) {
        // A failed request changes no grant; the reading below shows so.
        platform::desktop::logDesktop(platform::log::OsLogType::error, "Permissions", std::string("A request failed: ") + error.what());
    }
    auto reading = scheduleReading();
    --requests_;
    co_await reading->completion();
}

QCoro::Task<> PermissionState::requestMic() {
    co_await askThenRefresh([](platform::desktop::PermissionProbes& probes) { probes.requestMicrophoneAccess(); });
}

QCoro::Task<> PermissionState::requestSpeech() {
    co_await askThenRefresh([](platform::desktop::PermissionProbes& probes) { probes.requestSpeechRecognitionAccess(); });
}

// The desktop has no privacy pages: turning the accessibility bus on is the
// one grant that can be given from here; the others are read again.
QCoro::Task<> PermissionState::requestAccessibility() {
    co_await askThenRefresh([](platform::desktop::PermissionProbes& probes) { probes.promptForAccessibility(); });
}

QCoro::Task<> PermissionState::requestInputMonitoring() {
    co_await askThenRefresh([](platform::desktop::PermissionProbes& probes) { probes.requestListenEventAccess(); });
}

void PermissionState::checkMicrophone() {
    auto asking = requestMic();
}

void PermissionState::revealVeltoInFileManager() {
    workspace_.revealInFileManager(applicationFile_);
}

}  // namespace velto
