#include <gtest/gtest.h>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "velto/core/EngineState.h"
#include "velto/core/Relaunch.h"

using platform::desktop::InMemoryUserDefaults;
using platform::desktop::UserDefaultsValue;
using velto::EnginePreference;
using velto::EngineState;

namespace {
struct StateFixture {
    explicit StateFixture(InMemoryUserDefaults::Values stored = {}) : defaults(std::move(stored)) {
        state = std::make_unique<EngineState>(defaults, notifications);
        state->tryReconcileNow = [this] {
            ++reconciles;
            return true;
        };
        QObject::connect(state.get(), &EngineState::selectedChanged, [this] { ++selectedSignals; });
        QObject::connect(state.get(), &EngineState::pendingChanged, [this] { ++pendingSignals; });
    }

    std::optional<std::string> stored(const char* key) const { return defaults.string(key); }

    InMemoryUserDefaults defaults;
    std::shared_ptr<testsupport::FakeUserNotificationCenter> notifications = std::make_shared<testsupport::FakeUserNotificationCenter>();
    std::unique_ptr<EngineState> state;
    int reconciles = 0, selectedSignals = 0, pendingSignals = 0;
};
}  // namespace

TEST(EngineState, StartsFromTheStoredValues) {
    StateFixture f({{velto::enginePreferenceKey, UserDefaultsValue::string("parakeet-tdt-v3")},
                    {velto::pendingEnginePreferenceKey, UserDefaultsValue::string("parakeet-streaming")}});
    EXPECT_EQ(f.state->live(), EnginePreference::parakeetTdtV3);
    EXPECT_EQ(f.state->selected(), EnginePreference::parakeetTdtV3);
    EXPECT_EQ(f.state->pending(), EnginePreference::parakeetStreaming);
    EXPECT_EQ(f.state->sidecarChangeCount(), 0);
    EXPECT_FALSE(f.state->needsReload());

    StateFixture empty;
    EXPECT_EQ(empty.state->selected(), EnginePreference::appleSpeech);
    EXPECT_EQ(empty.state->pending(), std::nullopt);
    EXPECT_TRUE(EngineState(empty.defaults, empty.notifications).tryReconcileNow() == false) << "the default does nothing";
}

TEST(EngineState, SelectReadyStoresTheChoiceClearsThePendingOneAndAsksToReconcile) {
    StateFixture f({{velto::pendingEnginePreferenceKey, UserDefaultsValue::string("parakeet-streaming")}});
    f.state->selectReady(EnginePreference::parakeetTdtV3);
    EXPECT_EQ(f.stored(velto::enginePreferenceKey), "parakeet-tdt-v3");
    EXPECT_EQ(f.stored(velto::pendingEnginePreferenceKey), std::nullopt);
    EXPECT_EQ(f.state->selected(), EnginePreference::parakeetTdtV3);
    EXPECT_EQ(f.state->pending(), std::nullopt);
    EXPECT_TRUE(f.state->needsReload()) << "until the coordinator sets live";
    EXPECT_EQ(f.reconciles, 1);
    EXPECT_EQ(f.selectedSignals, 1);
    EXPECT_EQ(f.pendingSignals, 1);

    f.state->setLive(EnginePreference::parakeetTdtV3);
    EXPECT_FALSE(f.state->needsReload());
    f.state->selectReady(EnginePreference::parakeetTdtV3);  // the live one
    EXPECT_FALSE(f.state->needsReload());
    EXPECT_EQ(f.reconciles, 2);
}

TEST(EngineState, QueuedDownloadsWaitInPendingUntilPromoted) {
    StateFixture f;
    f.state->queueDownload(EnginePreference::parakeetTdtV3);
    f.state->queueDownload(EnginePreference::parakeetStreaming);
    EXPECT_EQ(f.state->pending(), EnginePreference::parakeetStreaming);
    EXPECT_EQ(f.stored(velto::pendingEnginePreferenceKey), "parakeet-streaming");
    EXPECT_EQ(f.state->selected(), EnginePreference::appleSpeech);
    EXPECT_EQ(f.stored(velto::enginePreferenceKey), std::nullopt);
    EXPECT_EQ(f.reconciles, 0);

    f.state->promotePending();
    EXPECT_EQ(f.state->selected(), EnginePreference::parakeetStreaming);
    EXPECT_EQ(f.stored(velto::enginePreferenceKey), "parakeet-streaming");
    EXPECT_EQ(f.state->pending(), std::nullopt);
    EXPECT_EQ(f.stored(velto::pendingEnginePreferenceKey), std::nullopt);
    EXPECT_EQ(f.reconciles, 1);

    // Nothing pending: nothing written, nobody asked.
    int writes = 0;
    QObject::connect(&f.defaults, &InMemoryUserDefaults::valueChanged, [&] { ++writes; });
    f.state->promotePending();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(f.reconciles, 1);
}

TEST(EngineState, DownloadReadyNotification) {
    StateFixture f;
    f.notifications->grants = false;  // still added; the desktop decides whether it shows
    f.state->postDownloadReadyNotification(EnginePreference::parakeetTdtV3);
    ASSERT_EQ(f.notifications->authorizationRequests.size(), 1u);
    EXPECT_TRUE(f.notifications->authorizationRequests[0].alert);
    EXPECT_TRUE(f.notifications->authorizationRequests[0].sound);
    ASSERT_EQ(f.notifications->added.size(), 1u);
    const auto& request = f.notifications->added[0];
    EXPECT_EQ(request.identifier, "velto.engine.downloaded.parakeet-tdt-v3");
    EXPECT_EQ(request.content.title, "Parakeet TDT v3 is ready");
    EXPECT_EQ(request.content.body, "Will be used for your next dictation.");
    EXPECT_TRUE(request.content.defaultSound);

    f.notifications->authorizationError = std::make_exception_ptr(std::runtime_error("no"));
    f.state->postDownloadReadyNotification(EnginePreference::appleSpeech);
    ASSERT_EQ(f.notifications->added.size(), 2u);
    EXPECT_EQ(f.notifications->added[1].identifier, "velto.engine.downloaded.apple");
    EXPECT_EQ(f.notifications->added[1].content.title, "On-device (PocketSphinx) is ready");
}

TEST(Relaunch, QuitsOnlyOnceTheNewInstanceStarted) {
    testsupport::FakeApplicationInstance instance;
    velto::relaunchVelto(instance);
    EXPECT_EQ(instance.startCount, 1);
    EXPECT_EQ(instance.terminateCount, 1);

    instance.startSucceeds = false;
    velto::relaunchVelto(instance);
    EXPECT_EQ(instance.startCount, 2);
    EXPECT_EQ(instance.terminateCount, 1);
}
