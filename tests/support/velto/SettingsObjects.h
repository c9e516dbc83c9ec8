#pragma once

#include <functional>
#include <memory>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeLoginItemService.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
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

namespace testsupport {

// The settings window's shared objects (its stores read and write under
// XDG_DATA_HOME, set before this is made) and the services it needs that have
// one fake for every user, on a virtual clock. The alerts, screens, sounds and
// pasteboard are the user's own: tests script and inspect them, benchmarks
// use real ones.
struct SettingsObjects {
    platform::desktop::InMemoryUserDefaults defaults;
    FakePermissionProbes probes;
    FakeWorkspace workspace;
    ManualTimerScheduler timers;
    velto::AppActivation activation;
    FakeLoginItemService loginItems;
    FakeApplicationInstance application;
    std::shared_ptr<FakeApplicationLauncher> scriptLauncher = std::make_shared<FakeApplicationLauncher>();
    std::shared_ptr<FakeUrlOpener> urlOpener = std::make_shared<FakeUrlOpener>();
    velto::ActionExecutor actionExecutor{std::make_shared<platform::desktop::DesktopAppleScriptRunner>(scriptLauncher), urlOpener};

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

    struct OwnServices {
        velto::AlertPresenting& alerts;
        const velto::ScreenProviding& screens;
        velto::SystemSounds& sounds;
        platform::desktop::Pasteboard& pasteboard;
        platform::desktop::LoginItemService& loginItems;
    };

    velto::SettingsServices servicesWith(const OwnServices& own) {
        return {.defaults = defaults,
                .alerts = own.alerts,
                .timers = timers,
                .screens = own.screens,
                .activation = activation,
                .sounds = own.sounds,
                .pasteboard = own.pasteboard,
                .workspace = workspace,
                .loginItems = own.loginItems,
                .application = application,
                .engineDownloads = engineDownloads,
                .actionExecutor = actionExecutor,
                .monotonicClock = timers.monotonicClock()};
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

}  // namespace testsupport
