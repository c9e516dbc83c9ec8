#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {
class AppleScriptRunner;
class UrlOpener;
}  // namespace platform::desktop

namespace velto {

// Runs the body of a voice action. Every result is a text, a short error in
// square brackets, or nothing; no failure is raised or shown.
class ActionExecutor {
public:
    static constexpr const char* defaultShell = "/bin/zsh";

    ActionExecutor(std::shared_ptr<platform::desktop::AppleScriptRunner> appleScript,
                   std::shared_ptr<platform::desktop::UrlOpener> urlOpener, std::filesystem::path shell = defaultShell);

    // Blocks the calling (main) thread until the script has finished.
    std::optional<std::string> runAppleScript(const std::string& source);
    // Runs the command line in a login shell off the main thread and resumes
    // the caller with everything it printed on either stream; nothing when
    // that is not UTF-8. There is no time limit.
    QCoro::Task<std::optional<std::string>> runShell(std::string commandLine);
    // Returns at once; the opener's success is not reported.
    std::optional<std::string> openURL(const std::string& url);

private:
    std::shared_ptr<platform::desktop::AppleScriptRunner> appleScript_;
    std::shared_ptr<platform::desktop::UrlOpener> urlOpener_;
    std::filesystem::path shell_;
};

}  // namespace velto
