#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "platform/sys/Error.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/StandardPaths.h"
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

TEST(FileIO, AtomicWriteRemovesStaleTemporariesOfItsOwnFileThatNoWriterHolds) {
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
    temporary(".a.json.tmp-Longer1", old);
    std::filesystem::create_directory(dir / ".a.json.tmp-Folder");

    writeFileAtomically(dir / "a.json", "whole");
    ::close(held);

    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.json", ".a.json.tmp-Recent", ".a.json.tmp-InUse1", ".b.json.tmp-Stale1",
                                           ".a.json.tmp-Longer1", ".a.json.tmp-Folder"}));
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
