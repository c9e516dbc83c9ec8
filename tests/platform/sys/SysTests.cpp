#include <gtest/gtest.h>
#include <sys/stat.h>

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
