#pragma once

#include <optional>
#include <string>

#include "platform/desktop/ApplicationLauncher.h"

namespace platform::desktop {

// Launches applications through their desktop entries (gtk-launch) and runs
// commands in the system's terminal emulator (x-terminal-emulator -e).
// Programs are started directly with argument lists, never through a shell.
class DesktopApplicationLauncher : public ApplicationLauncher {
public:
    bool activateApplication(const std::string& name) override;
    bool runInTerminal(const std::vector<std::string>& arguments) override;

    // The id of the desktop entry for an application name: the first
    // application entry, in XDG data folder order, whose Name is the name or
    // whose id is the name in lower case with dashes for spaces
    // ("Google Chrome" finds "google-chrome").
    static std::optional<std::string> desktopEntryId(const std::string& name);
};

}  // namespace platform::desktop
