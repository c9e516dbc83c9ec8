#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <functional>
#include <memory>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeLoginItemService.h"
#include "support/desktop/FakePasteboard.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeScreens.h"
#include "support/velto/FakeSystemSounds.h"
#include "support/velto/ScriptedAlertPresenter.h"
#include "velto/core/ActionExecutor.h"
#include "velto/core/ActionRegistry.h"
#include "velto/core/EngineState.h"
#include "velto/core/FormattingRules.h"
#include "velto/core/PermissionState.h"
#include "velto/core/SpokenShortcuts.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/Vocabulary.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/ui/settings/SettingsWindowController.h"

namespace testsupport {

// The settings window's shared objects and services on fakes, with a private
// data home for the stores and a virtual clock for timers and taps.
struct SettingsFixture {
    struct Home {
        TemporaryDirectory directory;
        ScopedEnvironment environment;
        Home() { environment.set("XDG_DATA_HOME", directory.path().string()); }
    } home;

    platform::desktop::InMemoryUserDefaults defaults;
    FakePermissionProbes probes;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    ManualTimerScheduler timers;
    ScriptedAlertPresenter alerts;
    FakeScreens screens = FakeScreens::standard();
    const velto::ScreenProviding* screenSource = &screens;
    velto::AppActivation activation;
    FakeSystemSounds sounds;
    FakeLoginItemService loginItems;
    platform::desktop::LoginItemService* loginItemSource = &loginItems;
    FakeApplicationInstance application;
    std::shared_ptr<FakeApplicationLauncher> scriptLauncher = std::make_shared<FakeApplicationLauncher>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    velto::ActionExecutor actionExecutor{std::make_shared<platform::desktop::DesktopAppleScriptRunner>(scriptLauncher), urlOpener};
    std::optional<std::string> shortVersion = "1.4";
    std::optional<std::string> buildNumber = "27";

    velto::TranscriptStore transcripts;
    velto::ActionRegistry actions;
    velto::Vocabulary vocabulary;
    velto::FormattingRules formatting;
    velto::SpokenShortcuts shortcuts;
    velto::PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};
    std::shared_ptr<FakeUserNotificationCenter> notifications = std::make_shared<FakeUserNotificationCenter>();
    velto::EngineState engineState{defaults, notifications};
    // Model downloads run this on a worker thread; by default they fetch
    // nothing and succeed.
    std::function<void(velto::EnginePreference, std::stop_token)> fetchModel = [](velto::EnginePreference, std::stop_token) {};
    velto::EngineDownloads engineDownloads{engineState,
                                           [this](velto::EnginePreference engine, std::stop_token stop) { fetchModel(engine, stop); }};

    velto::SettingsServices services() {
        return {.defaults = defaults,
                .alerts = alerts,
                .timers = timers,
                .screens = *screenSource,
                .activation = activation,
                .sounds = sounds,
                .pasteboard = pasteboard,
                .workspace = workspace,
                .loginItems = *loginItemSource,
                .application = application,
                .engineDownloads = engineDownloads,
                .actionExecutor = actionExecutor,
                .monotonicClock = timers.monotonicClock(),
                .shortVersion = shortVersion,
                .buildNumber = buildNumber};
    }

    velto::SettingsWindowController::SharedObjects objects() {
        return {.transcripts = transcripts,
                .actions = actions,
                .vocabulary = vocabulary,
                .formatting = formatting,
                .shortcuts = shortcuts,
                .permissions = permissions,
                .engineState = engineState};
    }

    std::unique_ptr<velto::SettingsWindowController> controller() {
        return std::make_unique<velto::SettingsWindowController>(objects(), services());
    }

    // A context for a root view built without a controller; it reads `services`.
    velto::SettingsPaneContext context(const velto::SettingsServices& services) {
        return {.transcripts = transcripts,
                .actions = actions,
                .vocabulary = vocabulary,
                .formatting = formatting,
                .shortcuts = shortcuts,
                .permissions = permissions,
                .engineState = engineState,
                .services = services,
                .animator = velto::Animator(timers, timers.monotonicClock())};
    }
};

// Deletes the widgets whose deletion waits for the event loop.
inline void deletePendingWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace testsupport
