#pragma once

namespace platform::desktop {
class LoginItemService;
}

namespace velto {

class AlertPresenting;

// Switches the application's login item on or off as the user asks. Holds
// no state: the login item's status is read fresh on every call.
struct LaunchAtLoginAgent {
    static constexpr const char* failureMessage = "Couldn't change Launch at Login";
    static constexpr const char* failureAdvice = "Add or remove ravik.desktop in ~/.config/autostart to toggle Ravik manually.";

    // Registers or unregisters only when the status differs (only an enabled
    // item counts as on). A refusal is shown in an alert, never thrown.
    static void setEnabled(platform::desktop::LoginItemService& loginItems, AlertPresenting& alerts, bool enabled);
};

}  // namespace velto
