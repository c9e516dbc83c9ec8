// The settings window's shared objects and services on in-memory stand-ins,
// for benchmarks of its panes: stores as the application has them (their
// files under XDG_DATA_HOME), a real pasteboard and screens, timers that
// wait for the benchmark, alerts answered at once and no sounds.
#pragma once

#include <memory>
#include <string_view>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "platform/desktop/QtPasteboard.h"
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
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/core/settings/SettingsPaneContext.h"
#include "velto/core/settings/SettingsServices.h"
#include "velto/core/settings/SystemSounds.h"
#include "velto/core/settings/engines/EngineDownloads.h"
#include "velto/ui/kit/QtScreens.h"

namespace bench {

// Answers every alert with its second button.
class NoAlerts : public velto::AlertPresenting {
public:
    std::size_t runModal(const velto::Alert&) override { return 1; }
};

class SilentSounds : public velto::SystemSounds {
public:
    void play(std::string_view) override {}
};

// Made after the QApplication; every pane made with context() must go first.
struct PaneContext {
    platform::desktop::InMemoryUserDefaults defaults;
    NoAlerts alerts;
    platform::desktop::QtPasteboard pasteboard;
    testsupport::FakeWorkspace workspace;
    testsupport::FakePermissionProbes probes;
    testsupport::ManualTimerScheduler timers;
    testsupport::FakeLoginItemService loginItems;
    testsupport::FakeApplicationInstance application;
    velto::QtScreens screens;
    velto::AppActivation activation;
    SilentSounds sounds;
    velto::TranscriptStore transcripts;
    velto::ActionRegistry actions;
    velto::Vocabulary vocabulary;
    velto::FormattingRules formatting;
    velto::SpokenShortcuts shortcuts;
    velto::PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};
    velto::EngineState engineState{defaults, std::make_shared<testsupport::FakeUserNotificationCenter>()};
    velto::EngineDownloads engineDownloads{engineState, [](velto::EnginePreference, std::stop_token) {}};
    velto::ActionExecutor actionExecutor{
        std::make_shared<platform::desktop::DesktopAppleScriptRunner>(std::make_shared<testsupport::FakeApplicationLauncher>()),
        std::make_shared<testsupport::FakeUrlOpener>()};
    const velto::SettingsServices services{.defaults = defaults,
                                           .alerts = alerts,
                                           .timers = timers,
                                           .screens = screens,
                                           .activation = activation,
                                           .sounds = sounds,
                                           .pasteboard = pasteboard,
                                           .workspace = workspace,
                                           .loginItems = loginItems,
                                           .application = application,
                                           .engineDownloads = engineDownloads,
                                           .actionExecutor = actionExecutor,
                                           .monotonicClock = timers.monotonicClock()};
    const velto::SettingsPaneContext context{.transcripts = transcripts,
                                             .actions = actions,
                                             .vocabulary = vocabulary,
                                             .formatting = formatting,
                                             .shortcuts = shortcuts,
                                             .permissions = permissions,
                                             .engineState = engineState,
                                             .services = services,
                                             .animator = velto::Animator(timers, timers.monotonicClock())};
};

}  // namespace bench
