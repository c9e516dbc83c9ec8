#pragma once

#include <memory>

#include "platform/desktop/Workspace.h"

namespace platform::desktop {

class X11Display;

// The frontmost application is the owner of the window manager's active
// window (_NET_ACTIVE_WINDOW) while that window is viewable: its application
// id (_GTK_APPLICATION_ID, else the WM_CLASS class) serves as the bundle
// identifier, the WM_CLASS class as its name and _NET_WM_PID as its process.
// Files are revealed through org.freedesktop.FileManager1.
class LinuxWorkspace : public Workspace {
public:
    LinuxWorkspace();
    ~LinuxWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    bool revealInFileManager(const std::filesystem::path& path) override;

private:
    std::unique_ptr<X11Display> display_;
};

}  // namespace platform::desktop
