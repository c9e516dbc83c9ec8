#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform::desktop {

struct RunningApplication {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<long> processIdentifier;
    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // The application owning the active window; nothing when none is known
    // or that window is not on screen.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Shows the file selected in a file-manager window; false when that failed.
    virtual bool revealInFileManager(const std::filesystem::path& path) = 0;
};

}  // namespace platform::desktop
