#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/DesktopAppleScriptRunner.h"
#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakeAccessibility.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakeApplicationLauncher.h"
#include "support/desktop/FakeAudioInput.h"
#include "support/desktop/FakeEventTapFactory.h"
#include "support/desktop/FakeKeyPoster.h"
#include "support/desktop/FakeLoginItemService.h"
#include "support/desktop/FakePasteboard.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeSpeechRecognitionService.h"
#include "support/desktop/FakeUrlOpener.h"
#include "support/desktop/FakeUserNotificationCenter.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeEngine.h"
#include "support/velto/FakeIndicators.h"
#include "support/velto/FakeScreens.h"
#include "support/velto/FakeSystemSounds.h"
#include "support/velto/ScriptedAlertPresenter.h"
#include "velto/core/DataHome.h"
#include "velto/core/settings/AppActivation.h"
#include "velto/ui/app/AppDelegate.h"

namespace testsupport {

// The application delegate on fakes: a private data home, a virtual clock,
// scripted engines and a process environment of the test's own.
struct AppFixture {
    DataHome home;
    platform::desktop::InMemoryUserDefaults defaults;
    ManualTimerScheduler timers;
    FakeEventTapFactory taps;
    FakeAudioInput microphone;
    FakeKeyPoster keys;
    FakePasteboard pasteboard;
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakePermissionProbes probes;
    FakeLoginItemService loginItems;
    FakeApplicationInstance application;
    ScriptedAlertPresenter alerts;
    FakeScreens screens = FakeScreens::standard();
    velto::AppActivation activation;
    FakeSystemSounds sounds;
    FakeOverlayPresenters presenters;
    std::map<std::string, std::string> environment;
    // The engines made, with the preference each was made for.
    std::vector<std::pair<velto::EnginePreference, std::shared_ptr<FakeSidecarEngine>>> engines;

    velto::AppServices services() {
        return {.defaults = defaults,
                .timers = timers,
                .taps = taps,
                .microphone = microphone,
                .keys = keys,
                .pasteboard = pasteboard,
                .accessibility = accessibility,
                .workspace = workspace,
                .probes = probes,
                .loginItems = loginItems,
                .application = application,
                .alerts = alerts,
                .screens = screens,
                .activation = activation,
                .sounds = sounds,
                .notifications = std::make_shared<FakeUserNotificationCenter>(),
                .scripts = std::make_shared<platform::desktop::DesktopAppleScriptRunner>(std::make_shared<FakeApplicationLauncher>()),
                .urls = std::make_shared<FakeUrlOpener>(),
                .engineServices = {std::make_shared<FakeSpeechRecognitionService>(), std::make_shared<ManualTimerScheduler>()},
                .makeStatusItem = {},
                .applicationFile = "/opt/ravik/bin/ravik",
                .makeEngine =
                    [this](velto::EnginePreference preference) {
                        auto engine = std::make_shared<FakeSidecarEngine>("Engine " + std::string(velto::rawValue(preference)));
                        engines.emplace_back(preference, engine);
                        return engine;
                    },
                .fetchModel = [](velto::EnginePreference, std::stop_token) {},
                .overlayPresenters = presenters.factory(),
                .environment = [this](const char* name) -> std::optional<std::string> {
                    auto found = environment.find(name);
                    return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
                },
                .monotonicClock = timers.monotonicClock()};
    }

    std::unique_ptr<velto::AppDelegate> launch() {
        auto delegate = std::make_unique<velto::AppDelegate>(services());
        delegate->applicationDidFinishLaunching();
        return delegate;
    }
};

// Lets queued tasks and deferred deletions run.
inline void settleEvents() {
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace testsupport
