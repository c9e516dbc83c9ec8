// Links: platform_desktop test_support_desktop
//
// The autostart entry that launch at login reads back: any file may stand at its place. Reading
// it never fails or blocks, and it counts as enabled exactly when it does not hide itself. The
// input also serves as a program path: an entry written for it starts exactly that program.
#include <filesystem>

#include "FuzzSupport.h"
#include "platform/desktop/LoginItemError.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "support/desktop/DesktopEntryExec.h"

namespace {

namespace fs = std::filesystem;
using platform::desktop::LoginItemStatus;
using platform::desktop::XdgAutostartLoginItem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzzsupport::text(data, size);
    const fs::path folder = fuzzsupport::freshFolder("config/autostart");
    fuzzsupport::writeFile(folder / XdgAutostartLoginItem::fileName, bytes);
    XdgAutostartLoginItem item("/opt/ravik/bin/ravik", folder);
    const bool enabled = size <= XdgAutostartLoginItem::maximumEntrySize && !XdgAutostartLoginItem::isHidden(bytes);
    FUZZ_CHECK((item.status() == LoginItemStatus::enabled) == enabled);

    const fs::path program = "/" + std::string(bytes.substr(0, bytes.find('\0')));
    try {
        const std::string entry = XdgAutostartLoginItem::desktopEntry(program);
        FUZZ_CHECK(!XdgAutostartLoginItem::isHidden(entry));
        FUZZ_CHECK(testsupport::desktopEntryExec(entry) == std::vector<std::string>{program.string()});
    } catch (const platform::desktop::LoginItemError& error) {
        fuzzsupport::expected(error);
    }
    return 0;
}
