#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "platform/desktop/PulseAudioSourceMonitor.h"
#include "support/desktop/PrivateSoundServer.h"

using platform::desktop::PulseAudioSourceMonitor;
using testsupport::PrivateSoundServer;

namespace {

// Runs the event loop (where the monitor's notices arrive) until the
// condition holds, for at most ten seconds.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

TEST(PulseAudioSourceMonitor, FollowsTheDefaultSourceOnOneConnectionWhileTheServerComesAndGoes) {
    if (!PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    int notices = 0;
    PulseAudioSourceMonitor monitor([&notices] { ++notices; }, std::chrono::milliseconds(50));
    auto source = [&monitor] { return monitor.defaultSource() ? monitor.defaultSource()->name : "<none>"; };
    EXPECT_EQ(source(), "quiet.monitor") << "known once made";
    EXPECT_EQ(server.clientCount(), 1);

    ASSERT_TRUE(eventually([&] { return notices > 0; }));
    const int before = notices;
    server.pactl({"load-module", "module-null-sink", "sink_name=other"});
    server.pactl({"set-default-source", "other.monitor"});
    EXPECT_TRUE(eventually([&] { return source() == "other.monitor" && notices > before; }));
    EXPECT_EQ(server.clientCount(), 1) << "the same connection heard the change";

    server.stop();
    EXPECT_TRUE(eventually([&] { return source() == "<none>"; })) << "no server, no microphone";
    server.start();
    EXPECT_TRUE(eventually([&] { return source() == "quiet.monitor"; })) << "connected again";
    EXPECT_EQ(server.clientCount(), 1);
}

TEST(PulseAudioSourceMonitor, WithoutAServerThereIsNoSourceAndItGoesWhileWaitingToRetry) {
    if (!PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    PrivateSoundServer server;
    server.stop();
    PulseAudioSourceMonitor monitor([] {});
    EXPECT_FALSE(monitor.defaultSource());
}
