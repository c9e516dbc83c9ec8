#include "platform/desktop/LinuxPermissionProbes.h"

#include "platform/desktop/AtspiAccessibility.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/PulseAudioServer.h"
#include "platform/desktop/X11EventTapFactory.h"

namespace platform::desktop {

LinuxPermissionProbes::LinuxPermissionProbes(std::filesystem::path speechModelFolder)
    : speechModelFolder_(std::move(speechModelFolder)) {}

bool LinuxPermissionProbes::microphoneAuthorized() { return defaultPulseAudioSource().has_value(); }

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
