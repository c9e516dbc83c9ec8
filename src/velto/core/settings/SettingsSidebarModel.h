#pragma once

#include <QObject>
#include <chrono>
#include <optional>
#include <vector>

#include "velto/core/kit/Animator.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsSidebarSection.h"

namespace platform::desktop {
class UserDefaults;
}

namespace velto {

class SystemSounds;

inline constexpr const char* developerModeKey = "debug.developerMode.v1";

// The sidebar's own state: developer mode as stored (followed live, whoever
// writes the key) and the run of quick taps on the version label that
// switches it on. Main thread only.
class SettingsSidebarModel : public QObject {
    Q_OBJECT

public:
    // A longer gap between two taps starts a new run.
    static constexpr std::chrono::milliseconds tapGap{1500};
    static constexpr int tapsToEnable = 7;
    static constexpr const char* enabledSound = "Tink";

    // The defaults and sounds must outlive the model.
    SettingsSidebarModel(platform::desktop::UserDefaults& defaults, SystemSounds& sounds, MonotonicClock clock, QObject* parent = nullptr);

    bool developerEnabled() const { return developerEnabled_; }
    int versionTaps() const { return versionTaps_; }
    std::optional<std::chrono::steady_clock::time_point> lastTapAt() const { return lastTapAt_; }

    // One tap on the version label. The seventh of a run switches developer
    // mode on (stored, with a sound); taps never switch it off.
    void registerVersionTap();

    std::vector<SettingsPane> panes(SettingsSidebarSection section) const { return velto::panes(section, developerEnabled_); }

signals:
    void developerEnabledChanged();

private:
    void readDeveloperEnabled();

    platform::desktop::UserDefaults& defaults_;
    SystemSounds& sounds_;
    MonotonicClock clock_;
    bool developerEnabled_ = false;
    int versionTaps_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastTapAt_;
};

}  // namespace velto
