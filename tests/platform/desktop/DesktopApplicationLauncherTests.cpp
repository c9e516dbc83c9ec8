#include <gtest/gtest.h>

#include "platform/desktop/DesktopApplicationLauncher.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using platform::desktop::DesktopApplicationLauncher;

TEST(DesktopApplicationLauncher, FindsDesktopEntriesByNameOrId) {
    testsupport::TemporaryDirectory home, system;
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_DATA_HOME", home.path().string()).set("XDG_DATA_DIRS", "relative:" + system.path().string());
    auto entry = [](const std::string& name, const std::string& extra = "") {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra + "[Desktop Action new]\nName=Other\n";
    };
    home.write("applications/org.example.Term.desktop", entry("Terminal"));
    home.write("applications/hidden.desktop", entry("Secret", "Hidden=true\n"));
    system.write("applications/org.other.Term.desktop", entry("Terminal"));
    system.write("applications/google-chrome.desktop", entry("Chrome Browser"));
    system.write("applications/vendor/notes.desktop", entry("Notes App"));
    system.write("applications/-evil.desktop", entry("Evil"));
    system.write("applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");

    struct Case {
        const char* name;
        std::optional<std::string> id;
    } cases[] = {
        {"Terminal", "org.example.Term"},                                                            // the user's own entries come first
        {"Google Chrome", "google-chrome"}, {"Notes App", "vendor-notes"}, {"Other", std::nullopt},  // an action's name, not the entry's
        {"Secret", std::nullopt},           {"Evil", std::nullopt},        {"Link", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopApplicationLauncher::desktopEntryId(c.name), c.id) << c.name;
}
