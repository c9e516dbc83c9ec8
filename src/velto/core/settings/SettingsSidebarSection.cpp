#include "velto/core/settings/SettingsSidebarSection.h"

namespace velto {

std::string_view title(SettingsSidebarSection section) {
    switch (section) {
        case SettingsSidebarSection::dictation:
            return "Dictation";
        case SettingsSidebarSection::customize:
            return "Customize";
        case SettingsSidebarSection::app:
            return "App";
    }
    return "Dictation";
}

std::vector<SettingsPane> panes(SettingsSidebarSection section, bool developerEnabled) {
    switch (section) {
        case SettingsSidebarSection::dictation:
            return {SettingsPane::history, SettingsPane::engines, SettingsPane::benchmark};
        case SettingsSidebarSection::customize:
            return {SettingsPane::actions, SettingsPane::vocabulary, SettingsPane::shortcuts, SettingsPane::hotkeys,
                    SettingsPane::formatting};
        case SettingsSidebarSection::app:
            if (developerEnabled) return {SettingsPane::settings, SettingsPane::developer};
            return {SettingsPane::settings};
    }
    return {};
}

}  // namespace velto
