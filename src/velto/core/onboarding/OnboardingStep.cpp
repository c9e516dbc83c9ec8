#include "velto/core/onboarding/OnboardingStep.h"

#include "velto/core/PermissionState.h"

namespace velto {

const std::array<OnboardingStep, OnboardingStep::count>& OnboardingStep::all() {
    static const std::array<OnboardingStep, count> steps{{
        {.kind = Kind::welcome,
         .title = "Voice as a first-class input",
         .body = "Ravik turns speech into text, commands, and actions - anywhere on your desktop. Recognition runs locally on your "
                 "machine. Nothing leaves this computer unless you ask.",
         .cta = "Get started"},
        {.kind = Kind::mic,
         .title = "Microphone access",
         .body = "Ravik needs access to your microphone to capture speech. Audio is processed locally and discarded after transcription.",
         .detail = "Ravik records from the default PulseAudio or PipeWire input source; nothing asks for access. The button checks that "
                   "the source exists and moves on.",
         .cta = "Check microphone",
         .systemImage = "mic",
         .missingDetail = "No input source was found. Connect a microphone or turn one on in your sound settings, then check again."},
        {.kind = Kind::accessibility,
         .title = "Accessibility",
         .body = "Lets Ravik paste transcribed text into the focused field, and read the frontmost app so it can pick the right behavior.",
         .detail = "Ravik reads the focused field through the desktop's assistive technologies (AT-SPI). The button turns them on for this "
                   "session and, on GNOME, keeps them on. Applications started before need a restart to expose their fields.",
         .cta = "Turn on assistive technologies",
         .systemImage = "lock.shield",
         .missingDetail =
             "The accessibility bus did not turn on. Check that at-spi2-core is installed and the session bus runs, then try again."},
        {.kind = Kind::inputMonitoring,
         .title = "Input monitoring",
         .body = "Required for the global push-to-talk hotkey to work in every app, including terminals and browsers.",
         .detail = "On X11 the hotkey is read through the XInput2 extension, so there is nothing to grant: the step passes when the "
                   "display offers it.",
         .cta = "Check input",
         .systemImage = "keyboard",
         .missingDetail =
             "This display offers no XInput2 (or the session is not X11), so the hotkey cannot be read. Start Ravik in an X11 session."},
        {.kind = Kind::engine,
         .title = "Pick your default engine",
         .body = "The on-device recognizer (PocketSphinx) runs with no download and suits short English dictation. You can switch to "
                 "Parakeet TDT v3 (open source, far more accurate, about 600 MB) later from Settings \u2192 Engines.",
         .cta = "Use on-device engine",
         .systemImage = "cpu"},
        {.kind = Kind::hotkey,
         .title = "Push-to-talk: right Super",
         .body = "Hold the right Super key, speak, then release. Transcript pastes into the active window. It pops up instead when no "
                 "other app's window is active, or the desktop or file manager is without a text field focused. You can rebind this later.",
         .cta = "Use right Super",
         .systemImage = "bolt"},
    }};
    return steps;
}

std::optional<bool> grantStatus(OnboardingStep::Kind kind, const PermissionState& permissions) {
    switch (kind) {
        case OnboardingStep::Kind::mic:
            return permissions.micGranted();
        case OnboardingStep::Kind::accessibility:
            return permissions.accessibilityGranted();
        case OnboardingStep::Kind::inputMonitoring:
            return permissions.inputMonitoringGranted();
        case OnboardingStep::Kind::welcome:
        case OnboardingStep::Kind::engine:
        case OnboardingStep::Kind::hotkey:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velto
