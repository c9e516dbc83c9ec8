#include "velto/core/onboarding/OnboardingStep.h"

#include "velto/core/PermissionState.h"

namespace velto {

const std::array<OnboardingStep, OnboardingStep::count>& OnboardingStep::all() {
    static const std::array<OnboardingStep, count> steps{{
        {Kind::welcome, "Voice as a first-class input",
         "Ravik turns speech into text, commands, and actions - anywhere on your Mac. Recognition runs locally on your machine. Nothing "
         "leaves this Mac unless you ask.",
         std::nullopt, "Get started", std::nullopt},
        {Kind::mic, "Microphone access",
         "Ravik needs access to your microphone to capture speech. Audio is processed locally and discarded after transcription.",
         "macOS will show a permission prompt. Choose \"Allow\".", "Request access", "mic"},
        {Kind::accessibility, "Accessibility",
         "Lets Ravik paste transcribed text into the focused field, and read the frontmost app so it can pick the right behavior.",
         "System Settings \u2192 Privacy & Security \u2192 Accessibility opens. If Ravik isn't listed, drag Ravik.app from the Finder "
         "window into the list, then toggle it on.",
         "Open Accessibility settings", "lock.shield"},
        {Kind::inputMonitoring, "Input monitoring",
         "Required for the global push-to-talk hotkey to work in every app, including terminals and browsers.",
         "System Settings \u2192 Privacy & Security \u2192 Input Monitoring opens. macOS often shows an empty list - drag Ravik.app from "
         "the Finder window onto the list, then toggle it on.",
         "Open Input Monitoring", "keyboard"},
        {Kind::engine, "Pick your default engine",
         "Apple Speech runs fully on-device with no download and works great for everyday dictation. You can switch to Parakeet TDT v3 "
         "(open source, faster and more accurate for English) later from Settings \u2192 Engines.",
         std::nullopt, "Use Apple Speech", "cpu"},
        {Kind::hotkey, "Push-to-talk: right \u2318",
         "Hold the right Command key, speak, then release. Transcript pastes into the focused field, or pops up if no field is focused. "
         "You can rebind this later.",
         std::nullopt, "Use right \u2318", "bolt"},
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
