#pragma once

#include <string>
#include <vector>

#include "platform/desktop/ApplicationLauncher.h"

namespace testsupport {

// Records every launch in order
// and answers with a fixed success flag.
class FakeApplicationLauncher : public platform::desktop::ApplicationLauncher {
public:
    bool activateApplication(const std::string& name) override;
    bool runInTerminal(const std::vector<std::string>& arguments) override;

    struct Launch {
        enum class Kind { activate, terminal };
        Kind kind;
        std::vector<std::string> arguments;  // the name, or the terminal's program and arguments
        bool operator==(const Launch&) const = default;
    };
    std::vector<Launch> launches;
    bool succeeds = true;
};

}  // namespace testsupport
