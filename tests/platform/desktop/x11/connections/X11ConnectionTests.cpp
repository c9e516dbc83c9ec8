#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <QProcess>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/desktop/AtspiAccessibility.h"
#include "platform/desktop/LinuxPermissionProbes.h"
#include "platform/desktop/X11Display.h"
#include "platform/desktop/X11EventTapFactory.h"
#include "platform/sys/Environment.h"
#include "support/ScopedEnvironment.h"

using namespace platform::desktop;

namespace {

// Every attempt of this process to reach an X server, by Xlib or by xcb.
std::atomic<int> xServerConnects{0};

bool isXServerSocket(const sockaddr* address, socklen_t length) {
    if (!address || address->sa_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path)) return false;
    // An abstract socket's name starts with a NUL byte.
    const std::string_view path(reinterpret_cast<const sockaddr_un*>(address)->sun_path, length - offsetof(sockaddr_un, sun_path));
    return path.find(".X11-unix/X") != std::string_view::npos;
}

}  // namespace

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (isXServerSocket(address, length)) ++xServerConnects;
    return next(socket, address, length);
}

namespace {

// The connects one connection to the running server takes.
int connectsForOneConnection() {
    const int before = xServerConnects;
    EXPECT_NE(X11Display::open(), nullptr);
    const int connects = xServerConnects - before;
    EXPECT_GT(connects, 0) << "connect() is not seen: the counts below would prove nothing";
    return connects;
}

// The grants Settings reads on every tick that depend on the X server.
void readTheGrants(LinuxPermissionProbes& probes, AtspiAccessibility& accessibility) {
    EXPECT_TRUE(AtspiAccessibility::xtestAvailable());
    EXPECT_TRUE(probes.listenEventAccess());
    EXPECT_TRUE(X11EventTapFactory().preflightListenEventAccess());
    probes.accessibilityTrusted();
    accessibility.isProcessTrusted();
}

}  // namespace

TEST(X11Connections, PermissionChecksAskTheServerOnce) {
    testsupport::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");  // no bus started for the test
    connectsForOneConnection();
    LinuxPermissionProbes probes;
    AtspiAccessibility accessibility;
    readTheGrants(probes, accessibility);

    const int before = xServerConnects;
    for (int tick = 0; tick < 40; ++tick) readTheGrants(probes, accessibility);
    EXPECT_EQ(xServerConnects - before, 0);
}

TEST(X11Connections, ChecksFromManyThreadsAtOnceShareOneConnection) {
    const int perConnection = connectsForOneConnection();
    // Another name for the same server, not asked yet.
    testsupport::ScopedEnvironment environment;
    environment.set("DISPLAY", platform::sys::environmentValue("DISPLAY").value_or("") + ".0");

    const int before = xServerConnects;
    std::atomic<bool> go{false};
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            granted += AtspiAccessibility::xtestAvailable() + X11EventTapFactory::displayWithXInput2Available();
        });
    go = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(granted, 16);
    EXPECT_EQ(xServerConnects - before, perConnection);
}

// Until a server can be reached nothing is kept: one that starts later is found.
TEST(X11Connections, AServerStartedLaterIsFound) {
    testsupport::ScopedEnvironment environment;
    bool started = false;
    for (int number = 300; number < 400 && !started; ++number) {
        const auto name = std::to_string(number);
        if (std::filesystem::exists("/tmp/.X11-unix/X" + name) || std::filesystem::exists("/tmp/.X" + name + "-lock")) continue;
        environment.set("DISPLAY", ":" + name);
        EXPECT_FALSE(AtspiAccessibility::xtestAvailable());
        EXPECT_FALSE(X11EventTapFactory::displayWithXInput2Available());

        QProcess xvfb;
        // It writes the display number once it takes connections.
        xvfb.start("Xvfb", {":" + QString::fromStdString(name), "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
        if (!xvfb.waitForReadyRead(20000)) continue;  // the number was taken meanwhile
        started = true;
        EXPECT_TRUE(AtspiAccessibility::xtestAvailable());
        EXPECT_TRUE(X11EventTapFactory::displayWithXInput2Available());
        xvfb.terminate();
        xvfb.waitForFinished();
    }
    EXPECT_TRUE(started) << "Cannot start a second Xvfb";
}
