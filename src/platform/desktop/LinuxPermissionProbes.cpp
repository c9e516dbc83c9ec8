#include "platform/desktop/LinuxPermissionProbes.h"

#include "platform/desktop/AtspiAccessibility.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/PulseAudioServer.h"
#include "platform/desktop/PulseAudioSourceMonitor.h"
#include "platform/desktop/X11EventTapFactory.h"

namespace platform::desktop {

LinuxPermissionProbes::LinuxPermissionProbes(std::filesystem::path speechModelFolder)
    : speechModelFolder_(std::move(speechModelFolder)) {}

LinuxPermissionProbes::~LinuxPermissionProbes() = default;

MicrophoneAccess LinuxPermissionProbes::microphoneAccess() {
    {
        std::lock_guard lock(microphoneMutex_);
        if (auto heard = microphone_ ? microphone_->reading() : std::nullopt) return heard->access();
    }
    return defaultPulseAudioSource().access();
}

// The monitor's first answer arrives through `changed`; nobody waits for it here.
void LinuxPermissionProbes::startWatching(std::function<void()> changed) {
    auto monitor = std::make_unique<PulseAudioSourceMonitor>(std::move(changed), PulseAudioSourceMonitor::standardRetry,
                                                             std::chrono::milliseconds(0));
    std::lock_guard lock(microphoneMutex_);
    microphone_ = std::move(monitor);
}

void LinuxPermissionProbes::stopWatching() {
    std::unique_ptr<PulseAudioSourceMonitor> stopped;
    {
        std::lock_guard lock(microphoneMutex_);
        stopped = std::move(microphone_);
    }
}

bool LinuxPermissionProbes::accessibilityTrusted() {
    return AtspiAccessibility::accessibilityBusEnabled() && AtspiAccessibility::xtestAvailable();
}

bool LinuxPermissionProbes::listenEventAccess() { return X11EventTapFactory::displayWithXInput2Available(); }

bool LinuxPermissionProbes::speechRecognitionAuthorized() { return PocketSphinxSpeechService::isModelInstalled(speechModelFolder_); }

void LinuxPermissionProbes::promptForAccessibility() {
    if (AtspiAccessibility::enableAccessibilityBus())
        logDesktop(platform::log::OsLogType::info, "Permissions", "Turned the assistive technologies on");
}

}  // namespace platform::desktop
