#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include "AppFixture.h"
#include "velto/core/DictationCoordinator.h"
#include "velto/core/Hotkey.h"
#include "velto/core/MainTask.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/settings/SettingsRootModel.h"
#include "velto/core/settings/SettingsSidebarModel.h"
#include "velto/ui/menubar/MenuBarController.h"
#include "velto/ui/onboarding/OnboardingWindowController.h"
#include "velto/ui/settings/SettingsRootView.h"
#include "velto/ui/settings/SettingsWindow.h"
#include "velto/ui/settings/SettingsWindowController.h"

using namespace std::chrono_literals;
using testsupport::settleEvents;
using velto::EnginePreference;
using velto::SettingsPane;

namespace {

struct AppDelegateTest : ::testing::Test {
    testsupport::AppFixture app;
    ~AppDelegateTest() override { settleEvents(); }
};

void closeOnboarding(velto::AppDelegate& delegate) {
    ASSERT_NE(delegate.onboarding(), nullptr);
    ASSERT_NE(delegate.onboarding()->window(), nullptr);
    delegate.onboarding()->window()->close();
}

}  // namespace

TEST_F(AppDelegateTest, LaunchBuildsTheCoordinatorOnTheStoredEngineAndShowsTheHint) {
    app.defaults.setString(velto::enginePreferenceKey, "parakeet-tdt-v3");
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();

    ASSERT_EQ(app.engines.size(), 1u);
    const EnginePreference expected = EnginePreference::parakeetTdtV3;
    EXPECT_EQ(app.engines[0].first, expected);
    ASSERT_NE(delegate->coordinator(), nullptr);
    EXPECT_EQ(delegate->coordinator()->engine(), app.engines[0].second);
    EXPECT_EQ(delegate->coordinator()->engineKind(), expected);
    EXPECT_EQ(delegate->engineState().live(), expected);
    EXPECT_EQ(delegate->menuBarState().engineName(), app.engines[0].second->displayName());
    EXPECT_EQ(delegate->menuBarState().hotkeyHint(), "Hold Right Super to dictate");
    EXPECT_EQ(app.activation.policy(), velto::AppActivation::Policy::accessory);
    EXPECT_FALSE(velto::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(AppDelegateTest, AStoredHotkeyAndUnknownEngineAreRead) {
    app.defaults.setString(velto::enginePreferenceKey, "no-such-engine");
    const velto::Hotkey hotkey{velto::Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"};
    velto::encodeHotkey(app.defaults, hotkey, velto::pushToTalkHotkeyKey);
    auto delegate = app.launch();

    EXPECT_EQ(app.engines.at(0).first, EnginePreference::appleSpeech);
    EXPECT_EQ(delegate->menuBarState().hotkeyHint(), "Hold Right Alt to dictate");
}

TEST_F(AppDelegateTest, AFirstLaunchStartsDictationOnlyOnceOnboardingCloses) {
    auto delegate = app.launch();
    ASSERT_NE(delegate->onboarding(), nullptr);
    EXPECT_TRUE(delegate->onboarding()->window()->isVisible());
    EXPECT_TRUE(delegate->permissions().isPolling());
    settleEvents();
    EXPECT_FALSE(delegate->coordinatorStarted());
    EXPECT_EQ(app.taps.liveListenTaps(), 0) << "no hotkey before onboarding is done";

    closeOnboarding(*delegate);
    EXPECT_EQ(delegate->onboarding(), nullptr);
    EXPECT_TRUE(delegate->coordinatorStarted());
    settleEvents();
    EXPECT_GT(app.taps.liveListenTaps(), 0);
    EXPECT_FALSE(delegate->permissions().isPolling());
    const auto firstStart = delegate->coordinatorStart();

    // Reopened from the menu bar, then closed: nothing starts again.
    delegate->menuBar()->openOnboarding();
    ASSERT_NE(delegate->onboarding(), nullptr);
    closeOnboarding(*delegate);
    settleEvents();
    EXPECT_EQ(delegate->coordinatorStart(), firstStart);
    EXPECT_EQ(delegate->onboarding(), nullptr);
}

TEST_F(AppDelegateTest, ACompletedOnboardingStartsDictationAtLaunch) {
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();
    EXPECT_EQ(delegate->onboarding(), nullptr);
    EXPECT_TRUE(delegate->coordinatorStarted());
    settleEvents();
    EXPECT_GT(app.taps.liveListenTaps(), 0);
    EXPECT_EQ(app.engines.at(0).second->prepares, 1) << "warmed up";
}

TEST_F(AppDelegateTest, ReconcilingAnswersFalseWhileASessionIsUnderWay) {
    velto::AppDelegate unlaunched(app.services());
    EXPECT_FALSE(unlaunched.engineState().tryReconcileNow()) << "no coordinator yet";

    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();
    settleEvents();
    auto engine = app.engines.back().second;
    EXPECT_TRUE(delegate->engineState().tryReconcileNow());

    // A start held up at the engine's live session.
    engine->liveGate = std::make_shared<testsupport::Gate>();
    auto coordinator = delegate->coordinator();
    auto starting = velto::MainTask::start([coordinator](velto::MainTask&) -> QCoro::Task<> {
        co_await coordinator->startSession(velto::DictationCoordinator::RecordingSource::ptt);
    });
    settleEvents();
    ASSERT_TRUE(coordinator->isStartingOrEnding() || coordinator->isRecording());
    delegate->engineState().setSelected(EnginePreference::parakeetStreaming);
    const auto enginesBefore = app.engines.size();
    EXPECT_FALSE(delegate->engineState().tryReconcileNow());
    EXPECT_EQ(app.engines.size(), enginesBefore) << "the engine stays";
    EXPECT_EQ(coordinator->engine(), engine);
    engine->liveGate->resolve();
    settleEvents();
}

TEST_F(AppDelegateTest, ADeletedModelReachesTheCoordinatorOnALaterTurn) {
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();
    settleEvents();
    auto engine = app.engines.back().second;

    delegate->engineState().onModelDeleted(EnginePreference::parakeetStreaming);
    EXPECT_EQ(engine->sidecarDrops, 0) << "not inline";
    settleEvents();
    EXPECT_EQ(engine->sidecarDrops, 1);

    // After the delegate is gone the hop does nothing.
    auto onModelDeleted = delegate->engineState().onModelDeleted;
    delegate.reset();
    onModelDeleted(EnginePreference::parakeetStreaming);
    settleEvents();
    EXPECT_EQ(engine->sidecarDrops, 1);
}

TEST_F(AppDelegateTest, CallbacksDoNothingOnceTheDelegateIsGone) {
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();
    auto menuBar = delegate->menuBar();
    auto reconcile = delegate->engineState().tryReconcileNow;
    delegate.reset();
    settleEvents();
    menuBar->openSettings();
    menuBar->openOnboarding();
    EXPECT_FALSE(reconcile());
}

TEST_F(AppDelegateTest, TheSettingsHookOpensItsPaneAfterTheDelay) {
    struct Case {
        std::optional<std::string> value;
        std::optional<SettingsPane> opened;
    };
    const Case cases[] = {{"engines", SettingsPane::engines},
                          {"vocabulary", SettingsPane::vocabulary},
                          {"Engines", SettingsPane::history},
                          {"nonsense", SettingsPane::history},
                          {"", std::nullopt},
                          {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        testsupport::AppFixture fixture;
        fixture.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
        if (c.value) fixture.environment[velto::AppDelegate::openSettingsVariable] = *c.value;
        auto delegate = fixture.launch();
        fixture.timers.advance(299ms);
        EXPECT_EQ(delegate->settings(), nullptr);
        fixture.timers.advance(1ms);
        if (!c.opened) {
            EXPECT_EQ(delegate->settings(), nullptr);
            continue;
        }
        ASSERT_NE(delegate->settings(), nullptr);
        ASSERT_NE(delegate->settings()->window(), nullptr);
        EXPECT_EQ(delegate->settings()->window()->rootView().model().selected(), *c.opened);
        delegate->settings()->window()->close();
        settleEvents();
    }
}

TEST_F(AppDelegateTest, TheSettingsWindowIsKeptAndReachesTheCoordinator) {
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    auto delegate = app.launch();
    settleEvents();

    delegate->menuBar()->openSettings();
    auto* controller = delegate->settings();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->window()->rootView().model().selected(), SettingsPane::history);
    controller->window()->close();
    settleEvents();
    delegate->menuBar()->openSettings();
    EXPECT_EQ(delegate->settings(), controller) << "one controller for the run";

    controller->onOverlayVariantChange(velto::OverlayVariant::orb);
    EXPECT_EQ(delegate->overlay()->currentVariant(), velto::OverlayVariant::orb);

    const velto::Hotkey hotkey{velto::Hotkey::Kind::modifierOnly, 61, 0, "Right ⌥"};
    controller->onHotkeyChange(hotkey);
    settleEvents();
    EXPECT_GT(app.taps.liveListenTaps(), 0);
    ASSERT_EQ(app.taps.interceptedKeys()->size(), 3u);
    controller->onHotkeyCapture(true);
    EXPECT_TRUE(app.taps.interceptedKeys()->empty()) << "a capture sheet takes every key";
    controller->onHotkeyCapture(false);
    EXPECT_EQ(app.taps.interceptedKeys()->size(), 3u);

    controller->onOpenOnboarding();
    ASSERT_NE(delegate->onboarding(), nullptr);
    closeOnboarding(*delegate);
    controller->window()->close();
}

TEST_F(AppDelegateTest, TheDeveloperPaneTriesTheApplicationsOwnLooks) {
    app.defaults.setBool(velto::AppDelegate::onboardingCompletedKey, true);
    app.defaults.setBool(velto::developerModeKey, true);
    app.environment[velto::AppDelegate::openSettingsVariable] = "developer";
    auto delegate = app.launch();
    app.timers.advance(300ms);
    ASSERT_NE(delegate->settings(), nullptr);
    velto::SettingsWindow& window = *delegate->settings()->window();
    auto* row = window.findChild<QWidget*>("overlayTestRow:orb");
    ASSERT_NE(row, nullptr);
    const std::size_t made = app.presenters.made->size();
    row->findChild<QAbstractButton*>("length:short")->click();
    EXPECT_GT(app.presenters.made->size(), made) << "the pane's looks come from the application's factory";
    window.close();
    settleEvents();
}
