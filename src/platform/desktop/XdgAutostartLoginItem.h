#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/desktop/LoginItemService.h"

namespace platform::desktop {

// The login item as an XDG autostart entry, <autostart folder>/ravik.desktop,
// that starts the program. It counts as enabled while the file exists and
// does not hide itself ("Hidden=true"); it never awaits approval and is
// always found. Registering writes the entry atomically; unregistering
// deletes it.
class XdgAutostartLoginItem : public LoginItemService {
public:
    static constexpr const char* fileName = "ravik.desktop";
    // Larger entries are not ours and are not read.
    static constexpr std::size_t maximumEntrySize = 64 * 1024;

    // $XDG_CONFIG_HOME/autostart
    static std::filesystem::path defaultFolder();
    // The absolute path of the running program.
    static std::filesystem::path runningProgram();

    explicit XdgAutostartLoginItem(std::filesystem::path program = runningProgram(), std::filesystem::path folder = defaultFolder());

    std::filesystem::path entryPath() const { return folder_ / fileName; }

    LoginItemStatus status() override;
    void registerItem() override;
    void unregisterItem() override;

    // The entry that starts `program`. Throws LoginItemError for a path with a
    // control character other than tab, line feed and carriage return.
    static std::string desktopEntry(const std::filesystem::path& program);
    // Whether the entry's "Desktop Entry" group sets Hidden to true.
    static bool isHidden(std::string_view entry);

private:
    std::filesystem::path program_;
    std::filesystem::path folder_;
};

}  // namespace platform::desktop
