#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/AppleScriptRunner.h"

namespace platform::desktop {

class ApplicationLauncher;

// There is no script runtime on this desktop. This runner understands the two
// forms voice actions use and reports anything else as a compile error:
//
//   tell application "Google Chrome" to activate
//
//   tell application "Terminal"
//       activate
//       do script "claude"
//   end tell
//
// Keywords are case-insensitive; strings take \" \\ \n \t \r escapes.
class DesktopAppleScriptRunner : public AppleScriptRunner {
public:
    explicit DesktopAppleScriptRunner(std::shared_ptr<ApplicationLauncher> launcher);

    AppleScriptResult execute(const std::string& source) override;

    // One step of a compiled script.
    struct Step {
        enum class Kind { activate, runInTerminal };
        Kind kind;
        std::string argument;  // the application's name, or the command line
        bool operator==(const Step&) const = default;
    };
    // The steps of the script, or nothing when it is not one of the forms.
    static std::optional<std::vector<Step>> compile(const std::string& source);

    static constexpr int syntaxErrorNumber = -2741;
    static constexpr int applicationErrorNumber = -600;

private:
    std::shared_ptr<ApplicationLauncher> launcher_;
};

}  // namespace platform::desktop
