#include <gtest/gtest.h>

#include "platform/desktop/ChildProcess.h"
#include "platform/sys/Error.h"

using platform::desktop::ChildProcess;

TEST(ChildProcess, CollectsBothStreamsAndTheExitStatus) {
    auto result = ChildProcess::run({"/bin/sh", "-c", "echo a; echo b >&2; echo \"$1\"; exit 7", "sh", "$HOME; `x`"});
    EXPECT_EQ(result.output, "a\nb\n$HOME; `x`\n");
    EXPECT_EQ(result.exitStatus, 7);
    EXPECT_EQ(ChildProcess::run({"/bin/sh", "-c", "kill -TERM $$"}).exitStatus, 128 + 15);
}

TEST(ChildProcess, AProgramThatCannotStartThrows) {
    try {
        ChildProcess::run({"/nonexistent/program"});
        FAIL() << "no error";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_THROW(ChildProcess::run({}), platform::SystemError);
}
