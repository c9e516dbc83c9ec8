#pragma once

// The menu-bar controller's shared objects and services on fakes: a status
// item that keeps what it is given, a private data home for the history, the
// harness's screens, and one manual scheduler for timers and both clocks.

#include <QImage>
#include <QMenu>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/InMemoryUserDefaults.h"
#include "support/desktop/FakeApplicationInstance.h"
#include "support/desktop/FakePasteboard.h"
#include "support/desktop/FakePermissionProbes.h"
#include "support/desktop/FakeWorkspace.h"
#include "support/desktop/ManualTimerScheduler.h"
#include "support/velto/FakeScreens.h"
#include "support/velto/PermissionReadings.h"
#include "support/velto/ScriptedAlertPresenter.h"
#include "velto/core/DataHome.h"
#include "velto/core/MenuBarViewState.h"
#include "velto/core/PermissionState.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/menubar/MenuBarServices.h"
#include "velto/ui/menubar/MenuBarController.h"
#include "velto/ui/menubar/StatusItem.h"

namespace testsupport {

class FakeStatusItem : public velto::StatusItem {
public:
    std::vector<QImage> images;
    std::vector<std::string> toolTips;
    std::optional<velto::Rect> trayFrame;
    std::vector<QMenu*> menus;  // popped up, in order
    QColor color = Qt::black;

    void setImage(const QImage& image) override { images.push_back(image); }
    void setToolTip(const std::string& text) override { toolTips.push_back(text); }
    std::optional<velto::Rect> frame() const override { return trayFrame; }
    void popUpMenu(QMenu& menu) override { menus.push_back(&menu); }
    QColor templateColor() const override { return color; }

    void click(velto::StatusItemClick click, bool controlHeld = false) { emit clicked(click, controlHeld); }
};

struct MenuBarFixture {
    // 2024-05-01 10:00:00 UTC when the test starts.
    static constexpr std::chrono::system_clock::time_point start{std::chrono::seconds(1714557600)};

    DataHome home;

    platform::desktop::InMemoryUserDefaults defaults;
    ScriptedAlertPresenter alerts;
    std::vector<std::string> pasteboardJournal;
    FakePasteboard pasteboard{&pasteboardJournal};
    ManualTimerScheduler timers;
    FakeScreens screens = FakeScreens::standard();
    const velto::ScreenProviding* screenSource = &screens;
    std::function<bool()> compositing = [] { return true; };
    FakeApplicationInstance application;
    FakePermissionProbes probes;
    FakeWorkspace workspace;

    velto::TranscriptStore transcripts{{}, [this] { return now(); }};
    velto::MenuBarViewState state;
    velto::PermissionState permissions{probes, workspace, timers, "/opt/ravik/bin/ravik"};

    std::chrono::system_clock::time_point now() const { return start + timers.now(); }

    velto::MenuBarServices services() {
        return {.defaults = defaults,
                .alerts = alerts,
                .pasteboard = pasteboard,
                .timers = timers,
                .screens = *screenSource,
                .application = application,
                .monotonicClock = timers.monotonicClock(),
                .wallClock = [this] { return now(); },
                .compositing = compositing};
    }

    // With a fake status item, `item`, unless there is no tray.
    FakeStatusItem* item = nullptr;
    std::shared_ptr<velto::MenuBarController> controller(bool tray = true) {
        std::unique_ptr<FakeStatusItem> made;
        if (tray) made = std::make_unique<FakeStatusItem>();
        item = made.get();
        return controllerWith(std::move(made));
    }
    std::shared_ptr<velto::MenuBarController> controllerWith(std::unique_ptr<velto::StatusItem> statusItem) {
        return std::make_shared<velto::MenuBarController>(transcripts, state, permissions, services(), std::move(statusItem));
    }

    void grantAll() {
        probes.microphone = probes.accessibility = probes.listenEvents = probes.speech = true;
        permissions.refresh();
        testsupport::awaitPermissionReadings(permissions);
    }
};

}  // namespace testsupport
