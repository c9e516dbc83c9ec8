#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <regex>
#include <set>
#include <utility>
#include <vector>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"
#include "platform/sys/UntrustedLinkError.h"
#include "platform/sys/Uuid.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

using namespace platform::sys;

TEST(Uuid, RandomIsVersion4InUpperCaseForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto text = Uuid::random().string();
        EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Uuid, ParsesEitherCaseAndRejectsMalformedText) {
    auto u = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::parse(u->string()), u);
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC+0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(StandardPaths, FollowXdgVariablesAndIgnoreRelativeOnes) {
    testsupport::ScopedEnvironment env;
    env.set("HOME", "/home/someone").set("XDG_DATA_HOME", "/data").set("XDG_CONFIG_HOME", "relative").unset("XDG_CACHE_HOME");
    EXPECT_EQ(dataHome(), "/data");
    EXPECT_EQ(configHome(), "/home/someone/.config");
    EXPECT_EQ(cacheHome(), "/home/someone/.cache");
    env.set("XDG_DATA_HOME", "");
    EXPECT_EQ(dataHome(), "/home/someone/.local/share");
    env.set("TMPDIR", "tmp-relative");
    EXPECT_EQ(temporaryDirectory(), "/tmp");
}

TEST(FileIO, AtomicWriteReplacesWholeFileWithModeAndLeavesNoTemporaries) {
    testsupport::TemporaryDirectory dir;
    auto target = dir / "nested/a.json";
    writeFileAtomically(target, "first");
    writeFileAtomically(target, "second, longer", 0600);
    EXPECT_EQ(readFile(target), "second, longer");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(target.parent_path())) ++count;
    EXPECT_EQ(count, 1);
}

namespace {

mode_t permissions(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(FileIO, AtomicWriteCanKeepTheModeOfTheFileItReplaces) {
    testsupport::TemporaryDirectory dir;
    const auto keep = FileMode::ofReplacedOr(0600);
    const auto file = dir / "a.json";
    writeFileAtomically(file, "new", keep);
    EXPECT_EQ(permissions(file), 0600u);
    ::chmod(file.c_str(), 0640);
    writeFileAtomically(file, "replaced", keep);
    EXPECT_EQ(permissions(file), 0640u);
    EXPECT_EQ(readFile(file), "replaced");
    // A fixed mode is given whatever was there.
    writeFileAtomically(file, "fixed");
    EXPECT_EQ(permissions(file), 0644u);
    // A link at the name (one put there after the caller looked for links) lends nothing: the new
    // file replaces the link, and what it led to keeps its bytes and its mode.
    ::chmod(dir.write("public.txt", "public").c_str(), 0644);
    std::filesystem::create_symlink("public.txt", dir / "link.json");
    std::filesystem::create_symlink("nothing.json", dir / "dangling.json");
    writeFileAtomically(dir / "link.json", "x", keep);
    writeFileAtomically(dir / "dangling.json", "x", keep);
    for (const char* name : {"link.json", "dangling.json"}) {
        EXPECT_FALSE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(permissions(dir / name), 0600u) << name;
    }
    EXPECT_EQ(permissions(dir / "public.txt"), 0644u);
    EXPECT_EQ(readFile(dir / "public.txt"), "public");
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.json"));
}

TEST(FileIO, FollowingLinksGivesTheNameTheLastOneLeadsTo) {
    testsupport::TemporaryDirectory dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir / "elsewhere/deeper");
    dir.write("elsewhere/deeper/file.json", "");
    fs::create_symlink("deeper/file.json", dir / "elsewhere/relative");
    fs::create_symlink(dir / "elsewhere/relative", dir / "absolute");
    fs::create_symlink("elsewhere/nothing.json", dir / "dangling");
    fs::create_symlink("loop", dir / "loop");
    fs::create_symlink("elsewhere/deeper", dir / "folder");
    const std::vector<std::pair<fs::path, fs::path>> cases{
        {dir / "elsewhere/deeper/file.json", dir / "elsewhere/deeper/file.json"},  // no link
        {dir / "missing.json", dir / "missing.json"},
        {dir / "elsewhere/relative", dir / "elsewhere/deeper/file.json"},  // from the link's own folder
        {dir / "absolute", dir / "elsewhere/deeper/file.json"},            // a chain
        {dir / "dangling", dir / "elsewhere/nothing.json"},
        {dir / "folder/file.json", dir / "elsewhere/deeper/file.json"},    // a folder on the way
        {dir / "folder/../relative", dir / "elsewhere/deeper/file.json"},  // its parent is where it leads
        {dir / "folder/missing/x.json", dir / "elsewhere/deeper/missing/x.json"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(followLinks(path), fs::weakly_canonical(expected)) << path;
    try {
        followLinks(dir / "loop");
        ADD_FAILURE() << "a loop of links was followed";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ELOOP);
    }
}

// As root, a link of another account in that account's own private folder, followed only while
// this process acts as that account: "the user" is the effective uid.
TEST(FileIO, LinksAreFollowedWhenTheyAndTheirFolderBelongToTheEffectiveUserOrRoot) {
    namespace fs = std::filesystem;
    constexpr uid_t other = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another account and act as it";
    testsupport::TemporaryDirectory dir;
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    fs::create_directory(dir / "theirs");
    fs::create_symlink("file", dir / "theirs/link");
    ASSERT_EQ(::lchown((dir / "theirs/link").c_str(), other, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown((dir / "theirs").c_str(), other, static_cast<gid_t>(-1)), 0);
    ::chmod((dir / "theirs").c_str(), 0700);

    EXPECT_THROW(followLinks(dir / "theirs/link"), UntrustedLinkError);
    ASSERT_EQ(::seteuid(other), 0);
    fs::path followed;
    try {
        followed = followLinks(dir / "theirs/link");
    } catch (const platform::SystemError& error) {
        ADD_FAILURE() << error.description();
    }
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(followed, dir / "theirs/file");
}

TEST(FileIO, FoldersAreMadeOnlyWhereMissingAndNothingElseIsTakenForOne) {
    namespace fs = std::filesystem;
    testsupport::TemporaryDirectory dir;
    fs::create_directory(dir / "real");
    fs::permissions(dir / "real", static_cast<fs::perms>(0751));
    fs::create_directory_symlink("real", dir / "link");
    dir.write("file", "");
    createFolders(dir / "link/new/newer");
    EXPECT_EQ(permissions(dir / "real"), 0751u);
    EXPECT_EQ(permissions(dir / "real/new"), 0700u);
    EXPECT_EQ(permissions(dir / "real/new/newer"), 0700u);
    try {
        createFolders(dir / "file/below");
        ADD_FAILURE() << "a folder was made below a file";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
}

TEST(FileIO, ANewFileIsWrittenOnlyAtAFreeNameWithItsExactModeAndNothingOfAFailedOneIsLeft) {
    testsupport::TemporaryDirectory dir;
    const mode_t umask = ::umask(077);
    writeNewFile(dir / "copy", "bytes", 0644);
    ::umask(umask);
    EXPECT_EQ(readFile(dir / "copy"), "bytes");
    EXPECT_EQ(permissions(dir / "copy"), 0644u);

    // A name that is taken, by a file or by a link to nothing, is never written to.
    std::filesystem::create_symlink("nothing", dir / "dangling");
    for (const char* taken : {"copy", "dangling"}) {
        try {
            writeNewFile(dir / taken, "other", 0600);
            ADD_FAILURE() << taken;
        } catch (const platform::SystemError& e) {
            EXPECT_EQ(e.code(), EEXIST) << taken;
        }
    }
    EXPECT_EQ(readFile(dir / "copy"), "bytes");
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));

    // A write cut short (here by the largest file size this process may write) leaves nothing.
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{4, limit.rlim_max};
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(writeNewFile(dir / "cut", "longer than four bytes", 0600), platform::SystemError);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, signal);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"copy", "dangling"})) << "no temporary is left either";
}

TEST(FileIO, AtomicWriteRemovesStaleTemporariesOfItsOwnFileAndItsCopiesThatNoWriterHolds) {
    testsupport::TemporaryDirectory dir;
    const auto old = std::time(nullptr) - staleTemporaryAge.count() - 1;
    auto temporary = [&](const std::string& name, std::time_t modified) {
        auto path = dir.write(name, "partial");
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        return path;
    };
    temporary(".a.json.tmp-Stale1", old);
    temporary(".a.json.tmp-Stale2", 0);
    temporary(".a.json.tmp-Recent", std::time(nullptr));
    const int held = ::open(temporary(".a.json.tmp-InUse1", old).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << "a writer in another process";
    temporary(".b.json.tmp-Stale1", old);
    temporary(".a.json.corrupt-1.tmp-Stale1", old);  // of a copy named after it
    temporary(".a.jsonl.tmp-Stale1", old);
    temporary(".a.json.tmp-Longer1", old);
    std::filesystem::create_directory(dir / ".a.json.tmp-Folder");

    writeFileAtomically(dir / "a.json", "whole");
    ::close(held);

    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.json", ".a.json.tmp-Recent", ".a.json.tmp-InUse1", ".b.json.tmp-Stale1",
                                           ".a.jsonl.tmp-Stale1", ".a.json.tmp-Longer1", ".a.json.tmp-Folder"}));
}

TEST(FileIO, FailuresAreSystemErrorsNamingTheFile) {
    testsupport::TemporaryDirectory dir;
    try {
        readFile(dir / "missing.txt");
        FAIL();
    } catch (const platform::SystemError& e) {
        EXPECT_EQ(e.domain(), platform::SystemError::posixDomain);
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(e.description().find("missing.txt"), std::string::npos);
    }
    std::filesystem::create_directories(dir / "ro");
    std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_THROW(writeFileAtomically(dir / "ro/x", "y"), platform::SystemError);
    }
}

TEST(FileIO, BoundedReadGivesNothingForAFileAboveTheLimit) {
    testsupport::TemporaryDirectory dir;
    // Larger than one read, so the limit falls between two reads.
    const std::string contents(100000, 'x');
    auto path = dir.write("big.bin", contents);
    EXPECT_EQ(readFile(path, contents.size()), contents);
    EXPECT_EQ(readFile(path, contents.size() - 1), std::nullopt);
    EXPECT_EQ(readFile(dir.write("empty", ""), 0), "");
    EXPECT_THROW(readFile(dir / "missing", 10), platform::SystemError);
}
