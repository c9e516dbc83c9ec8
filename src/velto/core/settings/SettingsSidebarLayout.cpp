#include "velto/core/settings/SettingsSidebarLayout.h"

#include "velto/core/kit/PaneHeaderLayout.h"

namespace velto {

std::string SettingsSidebarLayout::versionText(const std::optional<std::string>& shortVersion) {
    return shortVersion.value_or(fallbackVersion);
}

std::string SettingsSidebarLayout::sectionTitleText(SettingsSidebarSection section) {
    return PaneCaptionLayout::text(title(section));
}

std::optional<std::string> SettingsSidebarLayout::badge(SettingsPane pane, const SidebarCounts& counts) {
    switch (pane) {
        case SettingsPane::history:
            if (counts.history == 0) return std::nullopt;
            return std::to_string(counts.history);
        case SettingsPane::actions:
            return std::to_string(counts.actions);
        case SettingsPane::vocabulary:
            return std::to_string(counts.vocabulary);
        case SettingsPane::shortcuts:
            return std::to_string(counts.shortcuts);
        default:
            return std::nullopt;
    }
}

std::string SettingsSidebarLayout::activeEngineName(EnginePreference live) {
    return std::string(shortName(live));
}

std::optional<SidebarEngineLine> SettingsSidebarLayout::engineLine(EnginePreference live, EnginePreference selected,
                                                                   std::optional<EnginePreference> pending) {
    if (pending && *pending != live) return SidebarEngineLine{pendingSymbol, pendingPrefix + std::string(shortName(*pending))};
    if (selected != live) return SidebarEngineLine{nextDictationSymbol, nextDictationPrefix + std::string(shortName(selected))};
    return std::nullopt;
}

}  // namespace velto
