#pragma once

#include <string>
#include <vector>

namespace platform::desktop {

// Starts desktop applications and terminal windows.
class ApplicationLauncher {
public:
    virtual ~ApplicationLauncher() = default;
    // Starts the application with this name, or brings it forward when it
    // runs already. False when it cannot be found or started.
    virtual bool activateApplication(const std::string& name) = 0;
    // Opens a terminal window running the program (arguments[0]) with its
    // arguments. False when no terminal could be started.
    virtual bool runInTerminal(const std::vector<std::string>& arguments) = 0;
};

}  // namespace platform::desktop
