// The settings window's shared objects and services on in-memory stand-ins,
// for benchmarks of its panes: stores as the application has them (their
// files under XDG_DATA_HOME), a real pasteboard and screens, timers that
// wait for the benchmark, alerts answered at once and no sounds.
#pragma once

#include <string_view>

#include "platform/desktop/QtPasteboard.h"
#include "support/velto/SettingsObjects.h"
#include "velto/core/kit/AlertPresenting.h"
#include "velto/core/settings/SystemSounds.h"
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

// Made after the QApplication; every pane made with context must go first.
struct PaneContext : testsupport::SettingsObjects {
    NoAlerts alerts;
    platform::desktop::QtPasteboard pasteboard;
    velto::QtScreens screens;
    SilentSounds sounds;
    const velto::SettingsServices services =
        servicesWith({.alerts = alerts, .screens = screens, .sounds = sounds, .pasteboard = pasteboard, .loginItems = loginItems});
    const velto::SettingsPaneContext context = SettingsObjects::context(services);
};

}  // namespace bench
