#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/desktop/FakePasteboard.h"
#include "support/velto/FakeScreens.h"
#include "support/velto/FakeSystemSounds.h"
#include "support/velto/ScriptedAlertPresenter.h"
#include "support/velto/SettingsObjects.h"
#include "velto/ui/settings/SettingsWindowController.h"

namespace testsupport {

// A private data home for the stores, made before them.
struct PrivateDataHome {
    struct Home {
        TemporaryDirectory directory;
        ScopedEnvironment environment;
        Home() { environment.set("XDG_DATA_HOME", directory.path().string()); }
    } home;
};

// The settings window's shared objects and services on fakes, with a private
// data home for the stores and a virtual clock for timers and taps.
struct SettingsFixture : PrivateDataHome, SettingsObjects {
    FakePasteboard pasteboard;
    ScriptedAlertPresenter alerts;
    FakeScreens screens = FakeScreens::standard();
    const velto::ScreenProviding* screenSource = &screens;
    FakeSystemSounds sounds;
    platform::desktop::LoginItemService* loginItemSource = &loginItems;
    std::optional<std::string> shortVersion = "1.4";
    std::optional<std::string> buildNumber = "27";

    velto::SettingsServices services() {
        velto::SettingsServices services = servicesWith(
            {.alerts = alerts, .screens = *screenSource, .sounds = sounds, .pasteboard = pasteboard, .loginItems = *loginItemSource});
        services.shortVersion = shortVersion;
        services.buildNumber = buildNumber;
        return services;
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
};

// Brings a store's file to just the largest size it is read at: write(n) puts
// a long text of n plain characters in the store and saves it.
inline void fillToLimit(const std::filesystem::path& file, std::uintmax_t maxBytes, const std::function<void(std::size_t)>& write) {
    write(0);
    write(std::size_t(maxBytes - std::filesystem::file_size(file)));
}

// Deletes the widgets whose deletion waits for the event loop.
inline void deletePendingWidgets() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace testsupport
