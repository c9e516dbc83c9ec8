#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/LinuxPermissionProbes.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/desktop/PrivateSoundServer.h"
#include "support/desktop/UnansweringSoundServer.h"
#include "support/velto/PermissionReadings.h"
#include "velto/core/PermissionState.h"

using testsupport::FakePermissionProbes;
using testsupport::FakeWorkspace;
using testsupport::ManualTimerScheduler;
using velto::PermissionState;

namespace {

using namespace std::chrono_literals;

struct Fixture {
    FakePermissionProbes probes;
    FakeWorkspace workspace;
    ManualTimerScheduler timers;

    std::unique_ptr<PermissionState> make() { return std::make_unique<PermissionState>(probes, workspace, timers, "/opt/ravik/bin/ravik"); }
};

using testsupport::awaitPermissionReadings;

}  // namespace

TEST(PermissionState, ReadsTheGrantsAtConstruction) {
    Fixture f;
    f.probes.microphone = f.probes.accessibility = f.probes.listenEvents = f.probes.speech = true;
    EXPECT_TRUE(f.make()->allGranted());

    f.probes.speech = false;  // restricted or denied read the same
    auto state = f.make();
    EXPECT_FALSE(state->speechGranted());
    EXPECT_TRUE(state->micGranted());
    EXPECT_FALSE(state->allGranted());
}

// Each row is one poll, from the grants the row before left.
TEST(PermissionState, APollNotifiesOnlyWhatItChanged) {
    using platform::desktop::MicrophoneAccess;
    Fixture f;
    auto state = f.make();
    auto polling = state->holdPolling();
    awaitPermissionReadings(*state);
    std::vector<std::string> heard;
    QObject::connect(state.get(), &PermissionState::microphoneAccessChanged, [&](MicrophoneAccess access) {
        heard.push_back("microphoneAccess");
        EXPECT_EQ(state->micGranted(), access == MicrophoneAccess::granted) << "both assigned before either is told";
    });
    QObject::connect(state.get(), &PermissionState::micGrantedChanged, [&] { heard.push_back("mic"); });
    QObject::connect(state.get(), &PermissionState::accessibilityGrantedChanged, [&] { heard.push_back("accessibility"); });
    QObject::connect(state.get(), &PermissionState::inputMonitoringGrantedChanged, [&] { heard.push_back("inputMonitoring"); });
    QObject::connect(state.get(), &PermissionState::speechGrantedChanged, [&] { heard.push_back("speech"); });
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {}},
        {"input monitoring and speech granted", [&] { f.probes.listenEvents = f.probes.speech = true; }, {"inputMonitoring", "speech"}},
        {"a microphone appears", [&] { f.probes.microphone = true; }, {"microphoneAccess", "mic"}},
        {"nothing changed again", [] {}, {}},
        {"the sound server stops", [&] { f.probes.soundServerTrouble = MicrophoneAccess::serverNotRunning; }, {"microphoneAccess", "mic"}},
        {"it starts without a source",
         [&] {
             f.probes.soundServerTrouble.reset();
             f.probes.microphone = false;
         },
         {"microphoneAccess"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.change();
        f.timers.advance(PermissionState::standardPollInterval);
        awaitPermissionReadings(*state);
        EXPECT_EQ(heard, c.expected);
    }
}

TEST(PermissionState, AStalledProbeNeitherHoldsTheCallerNorPilesReadingsUp) {
    Fixture f;
    auto state = f.make();
    auto polling = state->holdPolling();
    f.probes.hold();  // the sound server stops answering
    QDeadlineTimer deadline(10000);
    while (!f.probes.isAsked() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(f.probes.isAsked());
    for (int tick = 0; tick < 4; ++tick) {
        f.timers.advance(1500ms);
        state->refresh();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    EXPECT_TRUE(state->isAsking());
    f.probes.microphone = true;  // answered at last
    f.probes.letGo();
    awaitPermissionReadings(*state);
    EXPECT_EQ(f.probes.reads, 3) << "construction, the one held, and one for everything asked meanwhile";
    EXPECT_TRUE(state->micGranted());

    // A grant given after the request is in the reading that ends it.
    state->refresh();
    f.probes.speech = true;
    QCoro::waitFor(state->refreshed());
    EXPECT_TRUE(state->speechGranted());
}

TEST(PermissionState, PollingPicksUpChangesWhileHeld) {
    Fixture f;
    f.probes.listenEvents = true;
    auto state = f.make();
    auto first = state->holdPolling();
    auto second = state->holdPolling();
    EXPECT_TRUE(state->isPolling());
    awaitPermissionReadings(*state);
    EXPECT_EQ(f.probes.reads, 2) << "construction and the first hold refresh at once; the second hold does not";

    f.probes.listenEvents = false;  // revoked in the system settings
    f.timers.advance(1499ms);
    awaitPermissionReadings(*state);
    EXPECT_TRUE(state->inputMonitoringGranted());
    f.timers.advance(1ms);
    awaitPermissionReadings(*state);
    EXPECT_FALSE(state->inputMonitoringGranted());
    f.timers.advance(1500ms);
    awaitPermissionReadings(*state);
    f.timers.advance(1500ms);
    awaitPermissionReadings(*state);
    EXPECT_EQ(f.probes.reads, 5) << "every 1.5 s";

    // One window closing leaves the other's grants fresh.
    first.release();
    first.release();
    EXPECT_TRUE(state->isPolling());
    EXPECT_EQ(state->pollingHoldCount(), 1);
    PermissionState::PollingHold moved = std::move(second);
    EXPECT_FALSE(second.isHeld());
    EXPECT_EQ(state->pollingHoldCount(), 1);
    f.timers.advance(1500ms);
    awaitPermissionReadings(*state);
    EXPECT_EQ(f.probes.reads, 6);

    moved = PermissionState::PollingHold();
    EXPECT_FALSE(state->isPolling());
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    EXPECT_FALSE(f.probes.announce) << "nothing watched without a window";

    // Holding again starts afresh.
    auto again = state->holdPolling();
    awaitPermissionReadings(*state);
    EXPECT_EQ(f.probes.reads, 7);
    EXPECT_EQ(f.timers.pendingCount(), 1u);
    EXPECT_EQ(f.probes.watches, 2);
    ASSERT_TRUE(f.probes.announce);
    f.probes.microphone = true;  // a source appears, and the sound server says so
    f.probes.announce();
    awaitPermissionReadings(*state);
    EXPECT_TRUE(state->micGranted()) << "before the next tick";
    EXPECT_EQ(f.probes.reads, 8) << "the microphone alone";
}

TEST(PermissionState, PollingEndsWithTheStateAndItsHoldsOutliveIt) {
    Fixture f;
    auto state = f.make();
    auto hold = state->holdPolling();
    state.reset();
    EXPECT_EQ(f.timers.pendingCount(), 0u);
    EXPECT_FALSE(f.probes.announce);
    EXPECT_FALSE(hold.isHeld());
}

TEST(PermissionState, RequestsAskTheProbesAndReadTheGrantsAgainWithoutRevealingAnything) {
    Fixture f;
    auto state = f.make();
    f.probes.accessibility = true;
    state->requestAccessibility();
    awaitPermissionReadings(*state);
    EXPECT_TRUE(state->accessibilityGranted());
    f.probes.listenEvents = true;
    state->requestInputMonitoring();
    awaitPermissionReadings(*state);
    EXPECT_TRUE(state->inputMonitoringGranted());
    f.probes.microphone = true;
    state->checkMicrophone();
    awaitPermissionReadings(*state);
    EXPECT_TRUE(state->micGranted());
    EXPECT_EQ(f.probes.requests, (std::vector<std::string>{"accessibility", "listenEvents", "microphone"}));
    EXPECT_TRUE(f.workspace.revealed.empty());
    state->revealVeltoInFileManager();
    EXPECT_EQ(f.workspace.revealed, (std::vector<std::filesystem::path>{"/opt/ravik/bin/ravik"}));
}

TEST(PermissionState, DeniedMicrophoneRequestStaysFalse) {
    Fixture f;
    auto state = f.make();
    QCoro::waitFor(state->requestMic());
    EXPECT_FALSE(state->micGranted());
    f.probes.speech = true;
    QCoro::waitFor(state->requestSpeech());
    EXPECT_TRUE(state->speechGranted());
    EXPECT_EQ(f.probes.requests, (std::vector<std::string>{"microphone", "speech"}));
}

// The real microphone reading: no sound server running is no missing
// microphone, and the grant returns once a server starts, heard by the watch
// alone (the poll timer never fires here).
TEST(PermissionState, NoSoundServerRunningIsSaidSoAndTheGrantReturnsWhenOneStarts) {
    using platform::desktop::MicrophoneAccess;
    if (!testsupport::PrivateSoundServer::installed()) GTEST_SKIP() << "no PulseAudio server installed";
    testsupport::TemporaryDirectory runtime;
    testsupport::ScopedEnvironment environment;
    environment.unset("DISPLAY").set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime / "no-bus").string());
    FakeWorkspace workspace;
    ManualTimerScheduler timers;
    platform::desktop::LinuxPermissionProbes probes;
    testsupport::withoutSoundServer([&] {
        PermissionState state(probes, workspace, timers, "/opt/ravik/bin/ravik");
        EXPECT_EQ(state.microphoneAccess(), MicrophoneAccess::serverNotRunning);
        EXPECT_FALSE(state.micGranted());
    });

    testsupport::PrivateSoundServer server;
    ASSERT_TRUE(server.ready());
    PermissionState state(probes, workspace, timers, "/opt/ravik/bin/ravik");
    int assigned = 0;
    std::vector<MicrophoneAccess> heard;
    QObject::connect(&state, &PermissionState::micGrantedChanged, [&] { ++assigned; });
    QObject::connect(&state, &PermissionState::microphoneAccessChanged, [&](MicrophoneAccess access) { heard.push_back(access); });
    auto until = [&](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    };
    auto eventually = [&](MicrophoneAccess access) { return until([&] { return state.microphoneAccess() == access; }); };
    auto polling = state.holdPolling();
    awaitPermissionReadings(state);
    ASSERT_EQ(state.microphoneAccess(), MicrophoneAccess::granted);
    EXPECT_EQ(assigned, 0) << "the hold's own reading changed nothing";
    server.kill();
    EXPECT_TRUE(eventually(MicrophoneAccess::serverNotRunning));
    EXPECT_FALSE(state.micGranted());
    server.start();
    EXPECT_TRUE(eventually(MicrophoneAccess::granted));
    EXPECT_TRUE(state.micGranted());
    EXPECT_EQ(heard, (std::vector<MicrophoneAccess>{MicrophoneAccess::serverNotRunning, MicrophoneAccess::granted}));
}
