// Who else can write a folder, the links followed in the user's own private group's folders, and
// the check of the folders the application keeps the user's files in. Accounts and groups of
// other users can only be given by root (chown), so most cases run as root only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/Accounts.h"
#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/OtherWriters.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/UntrustedFolderError.h"
#include "platform/sys/UntrustedLinkError.h"
#include "support/AccountDatabase.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

constexpr uid_t otherAccount = 65534;

// The process's user, "me" with the private group 4000, beside accounts and groups of others.
constexpr gid_t myGroup = 4000, sharedGroup = 4001, theirPrimary = 4002, emptyGroup = 4003, crowdGroup = 4004, unnamedGroup = 4005,
                listedMeGroup = 4006;

testsupport::AccountDatabase accounts() {
    std::vector<std::string> crowd;
    for (int i = 0; i < 8; ++i) crowd.push_back("crowd" + std::to_string(i));
    return {{{"me", ::geteuid(), myGroup}, {"bob", 1001, theirPrimary}, {"nobody", otherAccount, 65534}},
            {{myGroup, {"me", {}}},
             {sharedGroup, {"staff", {"me", "alice"}}},
             {theirPrimary, {"bob", {}}},
             {emptyGroup, {"empty", {}}},
             {crowdGroup, {"crowd", crowd}},
             {listedMeGroup, {"mine-too", {"me"}}}}};
}

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

void folder(const fs::path& path, mode_t mode, std::optional<uid_t> owner = std::nullopt, std::optional<gid_t> group = std::nullopt) {
    fs::create_directories(path);
    if (owner || group) {
        ASSERT_EQ(::chown(path.c_str(), owner.value_or(static_cast<uid_t>(-1)), group.value_or(static_cast<gid_t>(-1))), 0)
            << path << ": " << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// A folder of the user's as stat tells it.
struct stat usersFolder(mode_t mode, gid_t group) {
    struct stat status {};
    status.st_mode = S_IFDIR | mode;
    status.st_gid = group;
    status.st_uid = ::geteuid();
    return status;
}

mode_t modeOf(const fs::path& path) { return statusOf(path).st_mode & 07777; }

bool isRoot() { return ::geteuid() == 0; }

std::string description(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::SystemError& error) {
        return error.description();
    }
    return "nothing thrown";
}

}  // namespace

TEST(OtherWriters, SayExactlyWhoElseCanWriteAndCountTheUsersOwnPrivateGroupAsTheUser) {
    const auto database = accounts();
    const Accounts::Replacement replaced(database);
    const struct Case {
        mode_t mode;
        gid_t group;
        std::optional<std::string> writers;
    } cases[] = {
        {0700, sharedGroup, std::nullopt},
        {0755, sharedGroup, std::nullopt},
        {0775, myGroup, std::nullopt},
        {0770, myGroup, std::nullopt},
        {0777, myGroup, "every account"},
        {0703, myGroup, "every account"},
        {0775, sharedGroup, "its group staff (gid 4001), whose members include alice"},
        {0775, theirPrimary, "its group bob (gid 4002), which is not this user's own group"},
        {0775, emptyGroup, "its group empty (gid 4003), which is not this user's own group"},
        {0775, listedMeGroup, "its group mine-too (gid 4006), which is not this user's own group"},
        {0775, crowdGroup, "its group crowd (gid 4004), whose members include crowd0, crowd1, crowd2, crowd3, crowd4 and 3 more"},
        {0775, unnamedGroup, "its group gid 4005, which the group database does not name"},
    };
    for (const auto& [mode, group, writers] : cases) {
        EXPECT_EQ(otherWriters(usersFolder(mode, group)), writers) << modeText(mode) << " gid " << group;
    }
}

// The rule where every user has a group of their own (login.defs' USERGROUPS_ENAB, pam_umask's
// usergroups), from the user's entry and the group's alone.
TEST(OtherWriters, AGroupIsTheUsersOwnWhenItIsItsPrimaryGroupWithItsNameAndNoOtherMember) {
    const struct Case {
        std::string what;
        std::optional<gid_t> primary;  // the user's primary group; none when the database does not name the user
        Accounts::Group group;         // the folder's, gid 4000
        std::optional<std::string> writers;
    } cases[] = {
        {"the user's primary group with the user's name and no member", myGroup, {"me", {}}, std::nullopt},
        {"the same, listing the user alone", myGroup, {"me", {"me"}}, std::nullopt},
        {"the same gid with another listed member", myGroup, {"me", {"alice", "me"}},
         "its group me (gid 4000), whose members include alice"},
        {"the user's primary group under another name", myGroup, {"users", {}},
         "its group users (gid 4000), which is not this user's own group"},
        {"another group with the user's name", sharedGroup, {"me", {}}, "its group me (gid 4000), which is not this user's own group"},
        {"a user the database does not name", std::nullopt, {"me", {}}, "its group me (gid 4000), which is not this user's own group"},
    };
    for (const auto& [what, primary, group, writers] : cases) {
        std::vector<Accounts::Account> users;
        if (primary) users.push_back({"me", ::geteuid(), *primary});
        const testsupport::AccountDatabase database(users, {{myGroup, group}});
        const Accounts::Replacement replaced(database);
        EXPECT_EQ(otherWriters(usersFolder(0775, myGroup)), writers) << what;
    }
}

// Where every user has a group of their own and the umask is 002, the user's folders are 0775: a
// link the user keeps in one is followed, and one in a folder a group with others can write is
// refused, with who they are.
TEST(OtherWriters, TheUsersLinkInAFolderOfItsPrivateGroupIsFollowed) {
    if (!isRoot()) GTEST_SKIP() << "only root can give a folder to a group it does not belong to";
    const auto database = accounts();
    const Accounts::Replacement replaced(database);
    testsupport::TemporaryDirectory dir;
    folder(dir / "mine", 0775, std::nullopt, myGroup);
    folder(dir / "shared", 0775, std::nullopt, sharedGroup);
    dir.write("target/file", "");
    fs::create_symlink(dir / "target/file", dir / "mine/link");
    fs::create_symlink(dir / "target/file", dir / "shared/link");

    EXPECT_EQ(followLinks(dir / "mine/link"), dir / "target/file");
    try {
        followLinks(dir / "shared/link");
        ADD_FAILURE() << "a link in a folder of a shared group was followed";
    } catch (const UntrustedLinkError& error) {
        EXPECT_EQ(error.description(), "Refused to follow the link \"" + (dir / "shared/link").string() + "\": it stands in \"" +
                                           (dir / "shared").string() + "\" (owned by uid 0, mode 0775), which can be written by its group " +
                                           "staff (gid 4001), whose members include alice, so another account could have put it " +
                                           "there; keep such links in a folder only you can write");
    }
}

TEST(PrivateFolder, TheUsersOwnFolderIsUsedAndMadePrivateWhenOthersCanWriteIt) {
    const auto database = accounts();
    const Accounts::Replacement replaced(database);
    const struct Case {
        mode_t mode;
        std::optional<gid_t> group;
        mode_t after;
        std::string said;  // what the log is told, without the folder
    } cases[] = {
        {0700, std::nullopt, 0700, ""},
        {0755, std::nullopt, 0755, ""},
        {0777, std::nullopt, 0700, "private (mode 0700): it was 0777, which could be written by every account"},
        {0775, myGroup, 0775, ""},
        {0775, sharedGroup, 0700,
         "private (mode 0700): it was 0775, which could be written by its group staff (gid 4001), whose members include alice"},
    };
    for (const auto& [mode, group, after, said] : cases) {
        SCOPED_TRACE(modeText(mode));
        if (group && !isRoot()) continue;
        testsupport::TemporaryDirectory dir;
        folder(dir / "Velto", mode, std::nullopt, group);
        std::vector<std::string> told;
        EXPECT_EQ(checkPrivateFolder(dir / "Velto", [&](const std::string& message) { told.push_back(message); }), dir / "Velto");
        EXPECT_EQ(modeOf(dir / "Velto"), after);
        EXPECT_EQ(told, said.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Made \"" + (dir / "Velto").string() + "\" " + said});
    }
}

// The folders on the way: another account's, or one others can write, could have been swapped
// for one of theirs; below the home folder the user's own are made private, as the application
// and the package make those; a sticky folder everyone can write (/tmp) keeps the user's entries.
TEST(PrivateFolder, AFolderAnotherAccountOwnsOrCouldHavePutThereIsRefused) {
    if (!isRoot()) GTEST_SKIP() << "only root can give a folder to another account";
    testsupport::TemporaryDirectory dir;
    testsupport::ScopedEnvironment environment;
    environment.set("HOME", (dir / "home").string());
    folder(dir / "home", 0755);
    const std::string refused = "Refused to use the folder \"";
    const struct Case {
        std::string what;
        std::function<void()> make;
        fs::path checked;
        std::string why;  // the refusal after the folder's name; empty when it is used
    } cases[] = {
        {"another account's", [&] { folder(dir / "theirs", 0777, otherAccount); }, dir / "theirs",
         "it belongs to another account, uid 65534, which could have put it there and written into it; move it aside so that a "
         "folder of your own is made"},
        {"in another account's", [&] { folder(dir / "theirs/Velto", 0700); ::chown((dir / "theirs").c_str(), otherAccount, -1); },
         dir / "theirs/Velto",
         "\"" + (dir / "theirs").string() + "\" on the way to it belongs to another account, uid 65534, which could put a folder of its "
         "own in its place; keep it in a folder of your own"},
        {"missing, in another account's", [&] { folder(dir / "theirs", 0700, otherAccount); }, dir / "theirs/Velto",
         "\"" + (dir / "theirs").string() + "\" on the way to it belongs to another account, uid 65534, which could put a folder of its "
         "own in its place; keep it in a folder of your own"},
        {"in an open folder outside the home", [&] { folder(dir / "open/Velto", 0700), folder(dir / "open", 0777); }, dir / "open/Velto",
         "\"" + (dir / "open").string() + "\" on the way to it (owned by uid 0, mode 0777) can be written by every account, so another "
         "account could put a folder of its own in its place; make it writable by its owner alone"},
        {"shared on purpose, with the sticky bit", [&] { folder(dir / "shared", 01777); }, dir / "shared",
         "it (owned by uid 0, mode 1777) can be written by every account, which could change what it holds"},
        {"in a sticky open folder", [&] { folder(dir / "sticky/Velto", 0700), folder(dir / "sticky", 01777); }, dir / "sticky/Velto", ""},
        {"the user's link in a private folder", [&] { folder(dir / "real", 0700), fs::create_symlink(dir / "real", dir / "link"); },
         dir / "link", ""},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        one.make();
        const std::string said = description([&] { checkPrivateFolder(one.checked, {}); });
        EXPECT_EQ(said, one.why.empty() ? "nothing thrown" : refused + one.checked.string() + "\": " + one.why);
        fs::remove_all(dir / "theirs");
    }
    try {
        checkPrivateFolder(dir / "theirs/Velto", {});
    } catch (const UntrustedFolderError& error) {
        ADD_FAILURE() << "a missing folder in a missing one was refused: " << error.description();
    }

    // Below the home folder, an open folder of the user's on the way is the package's doing of old.
    folder(dir / "home/.local/share", 0777);
    ::chmod((dir / "home/.local").c_str(), 0777);
    std::vector<std::string> told;
    checkPrivateFolder(dir / "home/.local/share/Velto", [&](const std::string& message) { told.push_back(message); });
    EXPECT_EQ(modeOf(dir / "home/.local"), 0700u);
    EXPECT_EQ(modeOf(dir / "home/.local/share"), 0700u);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(modeOf(dir / "home"), 0755u);
}
