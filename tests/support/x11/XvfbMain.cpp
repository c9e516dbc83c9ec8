// main() of the X11 smoke tests: starts a private Xvfb on a free display
// number, points the program and its children at it and runs the tests in a
// QApplication on the xcb platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "support/qt/PostedEventsDrain.h"

namespace {

// The display number Xvfb chose, or -1.
int startXvfb(pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    while (poll(&waiting, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
}

}  // namespace

int main(int argc, char** argv) {
    pid_t xvfb = -1;
    int display = startXvfb(xvfb);
    if (display < 0) {
        std::fprintf(stderr, "Cannot start Xvfb\n");
        if (xvfb > 0) kill(xvfb, SIGTERM);
        return 1;
    }
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleMock(&argc, argv);
        testsupport::drainPostedEventsAfterEachTest();
        result = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}
