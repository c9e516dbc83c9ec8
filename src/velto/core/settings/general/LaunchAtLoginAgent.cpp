#include "velto/core/settings/general/LaunchAtLoginAgent.h"

#include <exception>

#include "platform/desktop/LoginItemService.h"
#include "platform/sys/Error.h"
#include "velto/core/kit/AlertPresenting.h"

namespace velto {

void LaunchAtLoginAgent::setEnabled(platform::desktop::LoginItemService& loginItems, AlertPresenting& alerts, bool enabled) {
    const bool isOn = loginItems.status() == platform::desktop::LoginItemStatus::enabled;
    if (enabled == isOn) return;
    try {
        if (enabled)
            loginItems.registerItem();
        else
            loginItems.unregisterItem();
    } catch (const std::exception& error) {
        alerts.runModal({.style = Alert::Style::warning,
                         .messageText = failureMessage,
                         .informativeText = platform::describe(error) + "\n\n" + failureAdvice,
                         .buttons = {Alert::okTitle}});
    }
}

}  // namespace velto
