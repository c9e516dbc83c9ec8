#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeUrlOpener.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionRegistry.h"

using testsupport::FakeApplicationLauncher;
using testsupport::FakeUrlOpener;
using velto::ActionExecutor;
using Launch = FakeApplicationLauncher::Launch;

namespace {
struct Executor {
    explicit Executor(std::filesystem::path shell = ActionExecutor::defaultShell)
        : executor(std::make_shared<platform::desktop::DesktopAppleScriptRunner>(launcher), opener, std::move(shell)) {}

    std::optional<std::string> shell(const std::string& command) { return QCoro::waitFor(executor.runShell(command)); }

    std::shared_ptr<FakeApplicationLauncher> launcher = std::make_shared<FakeApplicationLauncher>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    ActionExecutor executor;
};
}  // namespace

TEST(ActionExecutor, ShellActionsReturnEverythingTheCommandPrinted) {
    Executor e;
    struct Case {
        const char* command;
        std::optional<std::string> output;
    } cases[] = {
        {"echo hello", "hello\n"},
        {"exit 3", ""},
        {"echo oops >&2", "oops\n"},
        {"echo out; echo err >&2; echo out2", "out\nerr\nout2\n"},
        {"printf '%s|' \"a b\" '$HOME' ';'", "a b|$HOME|;|"},  // the body reaches the shell as one argument
        {"printf 'caf\\303\\251'", "café"},
        {"printf '\\377'", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(e.shell(c.command), c.output) << c.command;

    auto big = e.shell("head -c 300000 /dev/zero | tr '\\0' x");  // more than a pipe holds
    ASSERT_TRUE(big);
    EXPECT_EQ(*big, std::string(300000, 'x'));
}

TEST(ActionExecutor, AShellThatCannotStartGivesAShellError) {
    Executor e("/nonexistent/zsh");
    EXPECT_EQ(e.shell("echo hi"), "[shell error: Could not launch \"/nonexistent/zsh\": No such file or directory]");
}

TEST(ActionExecutor, ShellActionsRunSideBySide) {
    Executor e;
    // The first command waits for a file that only the second creates, so
    // they finish only if both run at once.
    auto folder = std::filesystem::temp_directory_path() / ("ravik-side-by-side-" + platform::sys::Uuid::random().string());
    std::filesystem::create_directories(folder);
    auto flag = (folder / "flag").string();
    auto first = e.executor.runShell("i=0; while [ ! -e '" + flag + "' ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; [ -e '" +
                                     flag + "' ] && echo first || echo alone");
    auto second = e.executor.runShell("touch '" + flag + "'; echo second");
    EXPECT_EQ(QCoro::waitFor(std::move(second)), "second\n");
    EXPECT_EQ(QCoro::waitFor(std::move(first)), "first\n");
    std::filesystem::remove_all(folder);
}

TEST(ActionExecutor, OpensOnlyValidUrls) {
    Executor e;
    for (const char* valid :
         {"https://example.com/a?b=c&d=%20#top", "mailto:someone@example.com", "x-app:open", "relative/path", "http://[::1]:8080/"}) {
        EXPECT_EQ(e.executor.openURL(valid), std::nullopt) << valid;
    }
    EXPECT_EQ(e.opener->opened.size(), 5u);
    EXPECT_EQ(e.opener->opened.front(), "https://example.com/a?b=c&d=%20#top");

    e.opener->opened.clear();
    for (const char* invalid : {"https://example.com/a b", "", " https://example.com", "https://example.com/%zz", "https://café.example",
                                "1http://x", "http://a/{x}", "http://a/#b#c", "a[1]", "https://example.com/\n"}) {
        EXPECT_EQ(e.executor.openURL(invalid), "[invalid URL]") << invalid;
    }
    EXPECT_TRUE(e.opener->opened.empty());

    e.opener->succeeds = false;
    EXPECT_EQ(e.executor.openURL("https://example.com"), std::nullopt);
}

TEST(ActionExecutor, RunsTheBuiltInScriptsThroughTheLauncher) {
    Executor e;
    const auto& builtIns = velto::ActionRegistry::defaults();
    for (const auto& action : builtIns) EXPECT_EQ(e.executor.runAppleScript(action.body), std::nullopt) << action.body;
    EXPECT_EQ(e.launcher->launches, (std::vector<Launch>{{Launch::Kind::terminal, {"/bin/zsh", "-l", "-c", "claude"}},
                                                         {Launch::Kind::terminal, {"/bin/zsh", "-l", "-c", "codex"}},
                                                         {Launch::Kind::activate, {"Terminal"}},
                                                         {Launch::Kind::activate, {"Google Chrome"}}}));
}

TEST(ActionExecutor, ScriptsThatCannotRunGiveErrorTexts) {
    Executor e;
    for (const char* script : {"tell application \"Terminal\" to", "display dialog \"hi\"", "tell application \"Terminal\"\nactivate"}) {
        auto result = e.executor.runAppleScript(script);
        ASSERT_TRUE(result) << script;
        EXPECT_TRUE(result->starts_with("[error: {message = \"")) << *result;
        EXPECT_TRUE(result->ends_with("; number = -2741;}]")) << *result;
    }
    EXPECT_TRUE(e.launcher->launches.empty());

    e.launcher->succeeds = false;
    EXPECT_EQ(e.executor.runAppleScript("tell application \"Safari\" to activate"),
              "[error: {message = \"Application \u201CSafari\u201D could not be opened.\"; number = -600;}]");
    EXPECT_EQ(e.executor.runAppleScript("tell application \"Terminal\" to activate\xff"), "[compile error]");
}
