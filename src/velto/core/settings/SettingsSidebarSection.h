#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "velto/core/settings/SettingsPane.h"

namespace velto {

// The sidebar's three groups of rows, in order.
enum class SettingsSidebarSection { dictation, customize, app };

inline constexpr std::array<SettingsSidebarSection, 3> allSettingsSidebarSections{
    SettingsSidebarSection::dictation, SettingsSidebarSection::customize, SettingsSidebarSection::app};

// As written; the sidebar shows it upper-cased.
std::string_view title(SettingsSidebarSection section);
// The section's panes in order; the developer pane only while developer mode is on.
std::vector<SettingsPane> panes(SettingsSidebarSection section, bool developerEnabled);

}  // namespace velto
