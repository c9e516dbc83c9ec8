#include "velto/core/settings/SettingsSidebarModel.h"

#include "platform/desktop/UserDefaults.h"
#include "velto/core/settings/SystemSounds.h"

namespace velto {

SettingsSidebarModel::SettingsSidebarModel(platform::desktop::UserDefaults& defaults, SystemSounds& sounds, MonotonicClock clock,
                                           QObject* parent)
    : QObject(parent), defaults_(defaults), sounds_(sounds), clock_(std::move(clock)) {
    developerEnabled_ = defaults_.boolean(developerModeKey).value_or(false);
    connect(&defaults_, &platform::desktop::UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(developerModeKey)) readDeveloperEnabled();
    });
}

void SettingsSidebarModel::readDeveloperEnabled() {
    const bool enabled = defaults_.boolean(developerModeKey).value_or(false);
    if (enabled == developerEnabled_) return;
    developerEnabled_ = enabled;
    emit developerEnabledChanged();
}

void SettingsSidebarModel::registerVersionTap() {
    const auto now = clock_();
    if (lastTapAt_ && now - *lastTapAt_ > tapGap) versionTaps_ = 0;
    lastTapAt_ = now;
    ++versionTaps_;
    if (versionTaps_ >= tapsToEnable && !developerEnabled_) {
        defaults_.setBool(developerModeKey, true);  // the key's signal shows the row
        readDeveloperEnabled();
        versionTaps_ = 0;
        sounds_.play(enabledSound);
    }
}

}  // namespace velto
