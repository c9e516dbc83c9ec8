#pragma once

#include <array>
#include <optional>
#include <string>

namespace velto {

class PermissionState;

// One step of the onboarding flow, as its page shows it.
struct OnboardingStep {
    enum class Kind { welcome, mic, accessibility, inputMonitoring, engine, hotkey };

    Kind kind;
    std::string title;
    std::string body;
    std::optional<std::string> detail = std::nullopt;  // the hint card
    std::string cta;                                   // the main button
    std::optional<std::string> systemImage = std::nullopt;
    // The hint card once a check has found the grant still missing.
    std::optional<std::string> missingDetail = std::nullopt;

    // The six steps, in order.
    static constexpr std::size_t count = 6;
    static const std::array<OnboardingStep, count>& all();
};

// The grant a step waits for, as held now; none for steps without one.
std::optional<bool> grantStatus(OnboardingStep::Kind kind, const PermissionState& permissions);

}  // namespace velto
