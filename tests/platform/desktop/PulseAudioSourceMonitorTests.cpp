#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <future>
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
    // What the monitor says at each of its notices: a change it made and took
    // back before the notice came shows as a repeat.
    std::vector<std::string> heard;
    PulseAudioSourceMonitor monitor([&heard, &monitor] { heard.push_back(describe(monitor.reading())); }, std::chrono::milliseconds(50));
    auto source = [&monitor] { return describe(monitor.reading()); };
    auto lastHeard = [&heard] { return heard.empty() ? std::string() : heard.back(); };
    EXPECT_EQ(source(), "quiet.monitor") << "known once made";
    EXPECT_EQ(server.clientCount(), 1);

    ASSERT_TRUE(eventually([&] { return lastHeard() == "quiet.monitor"; }));
    heard.clear();
    server.pactl({"load-module", "module-null-sink", "sink_name=other"});
    server.pactl({"set-default-source", "other.monitor"});
    EXPECT_TRUE(eventually([&] { return lastHeard() == "other.monitor"; }));
    EXPECT_EQ(server.clientCount(), 1) << "the same connection heard the change";

    // Ended, or killed with its socket left behind: the monitor says no
    // server runs. A server that ends removes its sources first, which it
    // may say before it goes; a killed one says nothing more, and the monitor
    // says nothing of a source until a server answers again. Its new
    // connection races the dying server, so the server is stopped once and
    // then killed many times.
    constexpr int kills = 15;
    for (int ending = 0; ending <= kills; ++ending) {
        const bool killed = ending > 0;
        SCOPED_TRACE(killed ? "kill " + std::to_string(ending) : "stopped");
        heard.clear();
        if (killed)
            server.kill();
        else
            server.stop();
        ASSERT_TRUE(eventually([&] { return lastHeard() == "<not running>"; }));
        if (killed) {
            EXPECT_EQ(heard, std::vector<std::string>{"<not running>"}) << "no server is no missing microphone";
        }
        heard.clear();
        server.start();
        ASSERT_TRUE(eventually([&] { return lastHeard() == "quiet.monitor"; })) << "connected again";
        std::erase(heard, "<not running>");  // the ending's last notice may come only now
        EXPECT_EQ(heard, std::vector<std::string>{"quiet.monitor"}) << "straight from no server to its source";
    }
    EXPECT_EQ(server.clientCount(), 1);
}

TEST(PulseAudioSourceMonitor, WithoutAServerItSaysNoneRunsAndItGoesWhileWaitingToRetry) {
    testsupport::withoutSoundServer([] {
        PulseAudioSourceMonitor monitor([] {});
        EXPECT_EQ(describe(monitor.reading()), "<not running>");
        EXPECT_EQ(describe(platform::desktop::defaultPulseAudioSource()), "<not running>") << "the one-shot query says the same";
    });
}

// Killed while a client connects, a server takes the connection and drops it
// unanswered: the monitor and the one-shot query alike say that none runs.
TEST(PulseAudioSourceMonitor, AConnectionCutBeforeAnyAnswerSaysNoServerRuns) {
    for (bool monitored : {true, false}) {
        SCOPED_TRACE(monitored ? "monitor" : "one-shot query");
        testsupport::UnansweringSoundServer server;
        ASSERT_TRUE(server.ready());
        std::vector<std::string> heard;
        std::optional<PulseAudioSourceMonitor> monitor;
        std::future<platform::desktop::PulseAudioSourceReading> asked;
        if (monitored)
            monitor.emplace([&heard, &monitor] { heard.push_back(describe(monitor->reading())); }, std::chrono::seconds(10),
                            std::chrono::milliseconds(0));
        else
            asked = std::async(std::launch::async, [] { return platform::desktop::defaultPulseAudioSource(std::chrono::seconds(10)); });
        ASSERT_TRUE(server.hangUp());
        if (monitored) {
            ASSERT_TRUE(eventually([&] { return !heard.empty(); }));
            EXPECT_EQ(heard, std::vector<std::string>{"<not running>"});
        } else {
            EXPECT_EQ(describe(asked.get()), "<not running>");
        }
    }
}

TEST(PulseAudioSourceMonitor, AServerThatStartsGetsAWholeDeadlineForItsFirstAnswer) {
    testsupport::UnansweringSoundServer server(testsupport::UnansweringSoundServer::Socket::refusing);
    ASSERT_TRUE(server.ready());
    const auto deadline = std::chrono::milliseconds(600);
    PulseAudioSourceMonitor monitor([] {}, std::chrono::milliseconds(20), std::chrono::milliseconds(1500), deadline);
    ASSERT_EQ(describe(monitor.reading()), "<not running>");
    std::this_thread::sleep_for(deadline / 2);  // between two turns of the watch
    // Read before it listens: no connection is taken, nor any deadline begun
    // on one, earlier.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.listen());  // a server starts, and is slow to answer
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
