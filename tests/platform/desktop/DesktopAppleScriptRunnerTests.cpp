#include <gtest/gtest.h>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "support/desktop/FakeApplicationLauncher.h"

using platform::desktop::AppleScriptResult;
using platform::desktop::DesktopAppleScriptRunner;
using Step = DesktopAppleScriptRunner::Step;

TEST(DesktopAppleScriptRunner, CompilesTheTwoSupportedForms) {
    auto activate = [](std::string name) { return Step{Step::Kind::activate, std::move(name)}; };
    auto terminal = [](std::string command) { return Step{Step::Kind::runInTerminal, std::move(command)}; };
    struct Case {
        const char* source;
        std::optional<std::vector<Step>> steps;
    } cases[] = {
        {"tell application \"Google Chrome\" to activate", std::vector{activate("Google Chrome")}},
        {"  TELL Application \"Mail\" To Activate  \r\n\n", std::vector{activate("Mail")}},
        {"tell application \"Terminal\"\n    activate\n    do script \"claude\"\nend tell", std::vector{terminal("claude")}},
        {"tell application \"Terminal\"\r\n\tdo script \"echo \\\"a\\\\b\\\"\"\r\nend", std::vector{terminal("echo \"a\\b\"")}},
        {"tell application \"Terminal\"\nactivate\nend tell\ntell application \"Notes\" to activate",
         std::vector{activate("Terminal"), activate("Notes")}},
        {"", std::vector<Step>{}},
        {"tell application \"Terminal\"\n    activate", std::nullopt},             // no "end tell"
        {"tell application \"iTerm\"\ndo script \"ls\"\nend tell", std::nullopt},  // only Terminal runs scripts
        {"tell application \"Terminal\" to activate now", std::nullopt},
        {"tell application Terminal to activate", std::nullopt},
        {"tell application \"Terminal to activate", std::nullopt},
        {"tell application \"Terminal\"\ndo script \"a\\q\"\nend tell", std::nullopt},
        {"do shell script \"rm -rf ~\"", std::nullopt},
        {"-- a comment", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopAppleScriptRunner::compile(c.source), c.steps) << c.source;
}

TEST(DesktopAppleScriptRunner, RunsEachStepAndStopsAtTheFirstFailure) {
    auto launcher = std::make_shared<testsupport::FakeApplicationLauncher>();
    DesktopAppleScriptRunner runner(launcher);
    auto result = runner.execute("tell application \"A\" to activate\ntell application \"Terminal\"\ndo script \"x y\"\nend tell");
    EXPECT_EQ(result.status, AppleScriptResult::Status::succeeded);
    EXPECT_EQ(result.stringValue, std::nullopt);
    using Launch = testsupport::FakeApplicationLauncher::Launch;
    EXPECT_EQ(launcher->launches,
              (std::vector<Launch>{{Launch::Kind::activate, {"A"}}, {Launch::Kind::terminal, {"/bin/zsh", "-l", "-c", "x y"}}}));

    launcher->launches.clear();
    launcher->succeeds = false;
    result = runner.execute("tell application \"A\" to activate\ntell application \"B\" to activate");
    EXPECT_EQ(result.status, AppleScriptResult::Status::failed);
    EXPECT_EQ(result.error.number, DesktopAppleScriptRunner::applicationErrorNumber);
    EXPECT_EQ(launcher->launches.size(), 1u);

    EXPECT_EQ(runner.execute("\xc3").status, AppleScriptResult::Status::notCreated);
    EXPECT_EQ(runner.execute("beep").error.number, DesktopAppleScriptRunner::syntaxErrorNumber);
}
