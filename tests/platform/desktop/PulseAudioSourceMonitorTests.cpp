#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/PulseAudioSourceMonitor.h"
#include "support/desktop/PrivateSoundServer.h"
#include "support/desktop/UnansweringSoundServer.h"

using platform::desktop::PulseAudioSourceMonitor;
using testsupport::PrivateSoundServer;

namespace {

std::string describe(const std::optional<platform::desktop::PulseAudioSourceReading>& reading) {
    if (!reading) return "<unknown>";
    if (reading->server == platform::desktop::PulseAudioSourceReading::Server::notAnswering) return "<not answering>";
    if (reading->server == platform::desktop::PulseAudioSourceReading::Server::notRunning) return "<not running>";
    return reading->source ? reading->source->name : "<none>";
}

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
    auto source = [&monitor] { return describe(monitor.reading()); };
    EXPECT_EQ(source(), "quiet.monitor") << "known once made";
    EXPECT_EQ(server.clientCount(), 1);

    ASSERT_TRUE(eventually([&] { return notices > 0; }));
    const int before = notices;
    server.pactl({"load-module", "module-null-sink", "sink_name=other"});
    server.pactl({"set-default-source", "other.monitor"});
    EXPECT_TRUE(eventually([&] { return source() == "other.monitor" && notices > before; }));
    EXPECT_EQ(server.clientCount(), 1) << "the same connection heard the change";

    // Ended, or killed with its socket left behind: the monitor says no
    // server runs. A server that ends removes its sources first, which it
    // may say before it goes; a killed one says nothing more.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        std::string last = source();
        std::vector<std::string> heard;  // each change after `last`
        auto listen = [&] {
            if (const std::string now = source(); now != last) heard.push_back(last = now);
            return last;
        };
        if (killed)
            server.kill();
        else
            server.stop();
        EXPECT_TRUE(eventually([&] { return listen() == "<not running>"; }));
        if (killed) {
            EXPECT_EQ(heard, std::vector<std::string>{"<not running>"}) << "no server is no missing microphone";
        }
        heard.clear();
        server.start();
        EXPECT_TRUE(eventually([&] { return listen() == "quiet.monitor"; })) << "connected again";
        EXPECT_EQ(heard, std::vector<std::string>{"quiet.monitor"}) << "straight from no server to its source";
        EXPECT_EQ(server.clientCount(), 1);
    }
}

TEST(PulseAudioSourceMonitor, WithoutAServerItSaysNoneRunsAndItGoesWhileWaitingToRetry) {
    testsupport::withoutSoundServer([] {
        PulseAudioSourceMonitor monitor([] {});
        EXPECT_EQ(describe(monitor.reading()), "<not running>");
        EXPECT_EQ(describe(platform::desktop::defaultPulseAudioSource()), "<not running>") << "the one-shot query says the same";
    });
}

TEST(PulseAudioSourceMonitor, AServerThatStartsGetsAWholeDeadlineForItsFirstAnswer) {
    testsupport::UnansweringSoundServer server(testsupport::UnansweringSoundServer::Socket::refusing);
    ASSERT_TRUE(server.ready());
    const auto deadline = std::chrono::milliseconds(600);
    PulseAudioSourceMonitor monitor([] {}, std::chrono::milliseconds(20), std::chrono::milliseconds(1500), deadline);
    ASSERT_EQ(describe(monitor.reading()), "<not running>");
    std::this_thread::sleep_for(deadline / 2);  // between two turns of the watch
    ASSERT_TRUE(server.listen());                // a server starts, and is slow to answer
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return describe(monitor.reading()) == "<not answering>"; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, deadline) << "not called silent while it takes the connection";
}

TEST(PulseAudioSourceMonitor, AServerThatStopsAnsweringIsReportedSoUntilItAnswersAgain) {
    if (!PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    const auto deadline = std::chrono::milliseconds(300);
    int notices = 0;
    PulseAudioSourceMonitor monitor([&notices] { ++notices; }, std::chrono::milliseconds(50), std::chrono::milliseconds(1500), deadline);
    ASSERT_EQ(describe(monitor.reading()), "quiet.monitor");
    ASSERT_TRUE(eventually([&] { return notices > 0; }));
    const int before = notices;

    server.pause();
    const auto paused = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return describe(monitor.reading()) == "<not answering>"; }));
    const auto noticed = std::chrono::steady_clock::now() - paused;
    EXPECT_GE(noticed, deadline) << "an answer gets its whole deadline";
    EXPECT_LE(noticed, 3 * deadline + std::chrono::milliseconds(500)) << "within two turns of the watch";
    EXPECT_TRUE(eventually([&] { return notices > before; })) << "the owner hears of it";

    server.resume();
    EXPECT_TRUE(eventually([&] { return describe(monitor.reading()) == "quiet.monitor"; }));
    EXPECT_EQ(server.clientCount(), 1) << "the same connection answered again";
}
