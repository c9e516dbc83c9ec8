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

bool LinuxPermissionProbes::microphoneAuthorized() {
    return (microphone_ ? microphone_->defaultSource() : defaultPulseAudioSource()).has_value();
}

void LinuxPermissionProbes::startWatching(std::function<void()> changed) {
    microphone_ = std::make_unique<PulseAudioSourceMonitor>(std::move(changed));
}

void LinuxPermissionProbes::stopWatching() {
    microphone_.reset();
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
