#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "velto/core/EnginePreference.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SettingsPane.h"
#include "velto/core/settings/SettingsSidebarSection.h"

namespace velto {

// The numbers the sidebar shows beside its rows.
struct SidebarCounts {
    std::size_t history = 0;
    std::size_t actions = 0;
    std::size_t vocabulary = 0;
    std::size_t shortcuts = 0;
    bool operator==(const SidebarCounts&) const = default;
};

// The footer's line under the active engine: a pending download or the engine
// the next dictation takes.
struct SidebarEngineLine {
    std::string symbol;
    std::string text;
    bool operator==(const SidebarEngineLine&) const = default;
};

// The settings window's left column, top to bottom: a clear strip under the
// title bar, the brand line (mark, product name, version), the three sections
// of rows, a gap and the engine footer.
struct SettingsSidebarLayout {
    static constexpr double width = 232;
    static constexpr Rgba background{0.1, 0.105, 0.122, 1};
    static constexpr Rgba edgeLine = VeltoStyle::line1;  // over the trailing edge
    static constexpr double edgeLineWidth = 1;
    static constexpr double titlebarHeight = 44;

    // Brand line.
    static constexpr double brandSpacing = 9;
    static constexpr double brandInsetHorizontal = 16, brandInsetTop = 6, brandInsetBottom = 14;
    static constexpr double markFrame = 22;
    static constexpr double markBarWidth = 2.5, markBarSpacing = 1.5;
    static constexpr std::array<double, 5> markBarHeights{4, 10, 18, 12, 6};
    static constexpr const char* productName = "Ravik";
    static constexpr TextRole productRole{.size = 15, .weight = FontWeight::semibold};
    static constexpr Rgba productColor = VeltoStyle::fg0;
    static constexpr TextRole versionRole{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced, .tracking = 0.3};
    static constexpr Rgba versionColor = VeltoStyle::fg3;
    static constexpr const char* fallbackVersion = "0.0.0";

    // Sections.
    static constexpr double rowSpacing = 1;
    static constexpr TextRole sectionTitleRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.6};
    static constexpr Rgba sectionTitleColor = VeltoStyle::fg3;
    static constexpr double sectionTitleInsetHorizontal = 18, sectionTitleInsetTop = 16, sectionTitleInsetBottom = 6;

    // Footer.
    static constexpr double footerPadding = 12, footerSpacing = 8;
    static constexpr Rgba footerBackground{0.095, 0.1, 0.118, 1};
    static constexpr Rgba footerLine = VeltoStyle::line1;  // over the top edge
    static constexpr double footerLineWidth = 1;
    static constexpr double activeDot = 8;
    static constexpr Rgba activeDotColor = VeltoStyle::sonicAccent;
    static constexpr Rgba activeDotShadow = VeltoStyle::sonicAccent.opacity(0.5);
    static constexpr double activeDotShadowRadius = 3;
    static constexpr double activeLineSpacing = 8, activeTextSpacing = 1;
    static constexpr const char* activeCaption = "Active engine";
    static constexpr TextRole activeCaptionRole{.size = 9, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba activeCaptionColor = VeltoStyle::fg3;
    static constexpr TextRole activeNameRole{.size = 11, .weight = FontWeight::medium};
    static constexpr Rgba activeNameColor = VeltoStyle::fg0;
    static constexpr double engineLineSpacing = 6;
    static constexpr double engineLineSymbolSize = 9;
    static constexpr FontWeight engineLineSymbolWeight = FontWeight::medium;
    static constexpr TextRole engineLineRole{.size = 10};
    static constexpr Rgba engineLineColor = VeltoStyle::fg2;
    static constexpr const char* pendingPrefix = "Pending \u00B7 ";
    static constexpr const char* pendingSymbol = "arrow.down.circle";
    static constexpr const char* nextDictationPrefix = "Next dictation \u00B7 ";
    static constexpr const char* nextDictationSymbol = "clock";
    static constexpr const char* localOnly = "Local-only \u00B7 on-device";
    static constexpr const char* hardware = "x86-64 CPU";
    static constexpr const char* systemRequirement = "Linux \u00B7 X11";
    static constexpr TextRole factRole{.size = 9, .design = FontDesign::monospaced};
    static constexpr Rgba factColor = VeltoStyle::fg3;

    // The version label's text: the build's version as it is, else the fallback.
    static std::string versionText(const std::optional<std::string>& shortVersion);
    static std::string sectionTitleText(SettingsSidebarSection section);
    // The count at a row's end: the history's only from 1, the three rule
    // lists' from 0, no other pane's.
    static std::optional<std::string> badge(SettingsPane pane, const SidebarCounts& counts);
    static std::string activeEngineName(EnginePreference live);
    // A pending engine other than the live one wins over a different choice
    // for the next dictation; nothing when both match the live engine.
    static std::optional<SidebarEngineLine> engineLine(EnginePreference live, EnginePreference selected,
                                                       std::optional<EnginePreference> pending);
};

}  // namespace velto
