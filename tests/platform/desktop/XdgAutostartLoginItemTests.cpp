#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/desktop/LoginItemError.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/DesktopEntryExec.h"

using platform::desktop::LoginItemStatus;
using platform::desktop::XdgAutostartLoginItem;
namespace fs = std::filesystem;

namespace {

struct Autostart {
    testsupport::TemporaryDirectory config;
    fs::path folder = config / "autostart";
    fs::path entry = folder / "ravik.desktop";
    XdgAutostartLoginItem item{"/opt/ravik/bin/ravik", folder};
};

}  // namespace

TEST(XdgAutostartLoginItem, RegisterWritesTheEntryAndUnregisterDeletesIt) {
    Autostart a;
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered);
    a.item.registerItem();
    EXPECT_EQ(testsupport::readText(a.entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Ravik\n"
              "Exec=\"/opt/ravik/bin/ravik\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(fs::status(a.entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(a.item.status(), LoginItemStatus::enabled);
    a.item.registerItem();  // again: the same file
    EXPECT_EQ(a.item.status(), LoginItemStatus::enabled);

    a.item.unregisterItem();
    EXPECT_FALSE(fs::exists(a.entry));
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered);
    a.item.unregisterItem();  // nothing left to delete
}

TEST(XdgAutostartLoginItem, LiesInTheConfigHome) {
    testsupport::TemporaryDirectory config;
    testsupport::ScopedEnvironment environment;
    environment.set("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(XdgAutostartLoginItem::defaultFolder(), config / "autostart");
    EXPECT_TRUE(XdgAutostartLoginItem::runningProgram().is_absolute());
}

TEST(XdgAutostartLoginItem, ExecStartsTheProgramWhateverItsPath) {
    for (const char* path : {"/opt/ravik/bin/ravik", "/home/ana maria/Apps/Ravik Nightly/ravik", "/tmp/a\"b/c'd/$HOME/`id`/back\\slash",
                             "/opt/100%/%f %u/ravik", "/opt/tab\there/new\nline/cr\rx", "/opt/caf\u00E9/\u00FCber;|&<>*?#()~/ravik"}) {
        SCOPED_TRACE(path);
        const std::string entry = XdgAutostartLoginItem::desktopEntry(path);
        EXPECT_EQ(testsupport::desktopEntryExec(entry), std::vector<std::string>{path});
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 5) << "one line per key";
        EXPECT_FALSE(XdgAutostartLoginItem::isHidden(entry));
    }
}

TEST(XdgAutostartLoginItem, RefusesProgramsAnEntryCannotStart) {
    for (const char* path : {"relative/ravik", "", "/opt/bell\a/ravik", "/opt/del\x7f/ravik"}) {
        SCOPED_TRACE(path);
        try {
            XdgAutostartLoginItem::desktopEntry(path);
            ADD_FAILURE() << "no error";
        } catch (const platform::desktop::LoginItemError& error) {
            EXPECT_EQ(error.kind(), platform::desktop::LoginItemError::Kind::unrepresentableProgram);
            EXPECT_EQ(error.description(), "The program \"" + std::string(path) + "\" cannot be started from an autostart entry.");
        }
    }
}

TEST(XdgAutostartLoginItem, HiddenOnlyByTheMainGroupsHiddenKey) {
    struct Case {
        const char* entry;
        bool hidden;
    } cases[] = {
        {"[Desktop Entry]\nHidden=true\n", true},
        {"[Desktop Entry]\r\nName=Ravik\r\nHidden = true \r\n", true},
        {"[Desktop Entry]\nHidden=true", true},
        {"# Hidden=true\n[Desktop Entry]\nName=Ravik\n", false},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nHidden=True\n", false},
        {"[Desktop Entry]\nHidden=true\nHidden=false\n", false},
        {"[Desktop Entry]\nHidden=false\nHidden=true\n", true},
        {"[Desktop Action quit]\nHidden=true\n", false},
        {"[Desktop Entry]\nName=Ravik\n[Desktop Action quit]\nHidden=true\n", false},
        {"Hidden=true\n", false},
        {"[Desktop Entry]\nHidden[de]=true\nNoHidden=true\nHidden\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(XdgAutostartLoginItem::isHidden(c.entry), c.hidden);
    }
}

TEST(XdgAutostartLoginItem, OnlyAReadableFileThatDoesNotHideItselfIsEnabled) {
    Autostart a;
    a.config.write("autostart/ravik.desktop", "[Desktop Entry]\nExec=ravik\nHidden=true\n");
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered);
    a.item.registerItem();  // replaces the hidden entry
    EXPECT_EQ(a.item.status(), LoginItemStatus::enabled);

    a.config.write("autostart/ravik.desktop", std::string(XdgAutostartLoginItem::maximumEntrySize + 1, '#'));
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered) << "too large to be ours";

    fs::remove(a.entry);
    fs::create_directory(a.entry);
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered);
    fs::remove(a.entry);
    ASSERT_EQ(::mkfifo(a.entry.c_str(), 0600), 0);
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered) << "a pipe is never opened";
    fs::remove(a.entry);
    fs::create_symlink(a.folder / "elsewhere.desktop", a.entry);
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered) << "dangling link";
}

TEST(XdgAutostartLoginItem, FailuresAreErrorsWithTheirCause) {
    Autostart a;
    a.config.write("autostart", "a file where the folder belongs");
    try {
        a.item.registerItem();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_NE(error.description().find(a.folder.string()), std::string::npos) << error.description();
    }
    EXPECT_EQ(a.item.status(), LoginItemStatus::notRegistered);

    fs::remove(a.folder);
    a.config.write("autostart/ravik.desktop/inside", "a folder where the entry belongs");
    try {
        a.item.unregisterItem();
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.description().rfind("Could not remove \"" + a.entry.string() + "\": ", 0), 0u) << error.description();
    }
}
