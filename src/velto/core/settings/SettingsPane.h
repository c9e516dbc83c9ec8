#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace velto {

// The panes of the settings window, in sidebar order. The raw value is a
// pane's stable identifier (VELTO_OPEN_SETTINGS, the sidebar's rows).
enum class SettingsPane { history, engines, benchmark, actions, vocabulary, shortcuts, hotkeys, formatting, settings, developer };

inline constexpr std::array<SettingsPane, 10> allSettingsPanes{
    SettingsPane::history,   SettingsPane::engines, SettingsPane::benchmark,  SettingsPane::actions,  SettingsPane::vocabulary,
    SettingsPane::shortcuts, SettingsPane::hotkeys, SettingsPane::formatting, SettingsPane::settings, SettingsPane::developer};

std::string_view rawValue(SettingsPane pane);
// Exact (case-sensitive, untrimmed) match of a raw value; nothing for anything else.
std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw);
std::string_view title(SettingsPane pane);
// The symbol drawn beside the title.
std::string_view systemImage(SettingsPane pane);

}  // namespace velto
