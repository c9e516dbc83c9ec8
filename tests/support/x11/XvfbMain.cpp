// main() of the X11 smoke tests: starts a private Xvfb on a free display
// number, points the program and its children at it and runs the tests in a
// QApplication on the xcb platform. Built with RAVIK_TEST_ACCESSIBILITY_BUS,
// it also starts a private session bus with the desktop's assistive
// technologies on (the accessibility bus as a desktop starts it) before the
// application, whose accessibility bridge looks for them only as it starts,
// and gives the application the interface's style and keyboard.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "support/qt/PostedEventsDrain.h"
#ifdef RAVIK_TEST_ACCESSIBILITY_BUS
#include "support/qt/UiHarness.h"
#endif

namespace {

// In a child: runs the command in place of it.
[[noreturn]] void become(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Starts the server, which writes one line to the descriptor it is given
// (its argument "{fd}"): that line, or nothing.
std::string startAndReadLine(pid_t& pid, std::vector<std::string> arguments) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (std::string& argument : arguments)
            if (const auto at = argument.find("{fd}"); at != std::string::npos) argument.replace(at, 4, std::to_string(fds[1]));
        become(arguments);
    }
    close(fds[1]);
    std::string line;
    pollfd waiting{fds[0], POLLIN, 0};
    while (poll(&waiting, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(fds[0]);
    return line;
}

// The display number Xvfb chose, or -1.
int startXvfb(pid_t& pid) {
    const std::string number =
        startAndReadLine(pid, {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    return number.empty() ? -1 : std::stoi(number);
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

#ifdef RAVIK_TEST_ACCESSIBILITY_BUS
// Runs the command, its output dropped: whether it succeeded.
bool succeeds(std::vector<std::string> arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDOUT_FILENO);
        become(arguments);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A session bus of the program's own, with the assistive technologies on as
// the desktop's switch turns them on: the bus's accessibility service starts
// the accessibility bus, which ends with the session bus.
bool startAccessibleSession(pid_t& pid) {
    const std::string address = startAndReadLine(pid, {"dbus-daemon", "--session", "--nofork", "--print-address={fd}"});
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const std::vector<std::string> call{"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus"};
    auto with = [call](std::vector<std::string> more) {
        more.insert(more.begin(), call.begin(), call.end());
        return more;
    };
    return succeeds(with({"org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"})) &&
           succeeds(with({"org.a11y.Bus.GetAddress"}));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    pid_t xvfb = -1;
    int display = startXvfb(xvfb);
    if (display < 0) {
        std::fprintf(stderr, "Cannot start Xvfb\n");
        stop(xvfb);
        return 1;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    pid_t session = -1;
#ifdef RAVIK_TEST_ACCESSIBILITY_BUS
    if (!startAccessibleSession(session)) {
        std::fprintf(stderr, "Cannot start a session bus with the accessibility bus on\n");
        stop(session);
        stop(xvfb);
        return 1;
    }
#endif
    int result = 1;
    {
        QApplication app(argc, argv);
#ifdef RAVIK_TEST_ACCESSIBILITY_BUS
        testsupport::finishUiEnvironment();
#endif
        ::testing::InitGoogleMock(&argc, argv);
        testsupport::drainPostedEventsAfterEachTest();
        result = RUN_ALL_TESTS();
    }
    stop(session);
    stop(xvfb);
    return result;
}
