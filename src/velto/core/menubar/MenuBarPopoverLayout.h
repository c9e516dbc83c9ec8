#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/MenuBarViewState.h"
#include "velto/core/ScreenGeometry.h"
#include "velto/core/TranscriptStore.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/ScreenProviding.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The state badge of the popover's header.
struct MenuBarBadgeStyle {
    std::string_view text;
    Rgba foreground;
    Rgba background;
    bool operator==(const MenuBarBadgeStyle&) const = default;
};

// The actions behind the popover's menu rows.
enum class MenuBarPopoverAction { openOnboarding, openSettings, restart, quit };

// One menu row: symbol, title, shortcut text (empty: none) and the symbol's tint.
struct MenuBarPopoverRow {
    MenuBarPopoverAction action;
    std::string_view systemImage;
    std::string_view title;
    std::string_view keys;
    Rgba tint;
    // A divider follows the row.
    bool dividerAfter = false;
    bool operator==(const MenuBarPopoverRow&) const = default;
};

// The popover's measures, colours, texts, placement and the texts it
// derives from the shared state. Points, top-left origin inside the view;
// placement on screens is y up.
struct MenuBarPopoverLayout {
    static constexpr double width = 320;
    static constexpr double cornerRadius = 12;
    static constexpr Rgba background = VeltoStyle::bg1;
    static constexpr double dividerHeight = 1;
    static constexpr Rgba divider = VeltoStyle::line1;
    // Placed without the tray's geometry: this far inside the corner.
    static constexpr double cornerInset = 8;

    // Header: mark, product name, state badge.
    static constexpr double headerInsetHorizontal = 14, headerInsetVertical = 12, headerSpacing = 10;
    static constexpr double markFrame = 22;
    static constexpr double markCapsuleWidth = 2.5, markSpacing = 1.5;
    static constexpr std::array<double, 5> markHeights{4, 10, 18, 12, 6};
    static constexpr const char* productName = "Ravik";
    static constexpr TextRole productRole{.size = 14, .weight = FontWeight::semibold};
    static constexpr Rgba productColor = VeltoStyle::fg0;
    static constexpr TextRole badgeRole{.size = 10, .weight = FontWeight::semibold};
    static constexpr double badgeInsetHorizontal = 8, badgeInsetVertical = 3;
    static constexpr double badgeBorderWidth = 0.5, badgeBorderOpacity = 0.25;

    // Section captions.
    static constexpr TextRole sectionRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba sectionColor = VeltoStyle::fg3;

    // Engine card.
    static constexpr double cardInsetHorizontal = 14, cardInsetVertical = 12;
    static constexpr double cardPadding = 10, cardSpacing = 8, cardRowSpacing = 8;
    static constexpr double cardCornerRadius = 8, cardBorderWidth = 1;
    static constexpr Rgba cardFill = VeltoStyle::bg2.opacity(0.6);
    static constexpr Rgba cardBorder = VeltoStyle::line1;
    static constexpr const char* cardCaption = "ACTIVE ENGINE";
    static constexpr const char* cardHint = "Click to switch";
    static constexpr TextRole cardHintRole{.size = 9, .weight = FontWeight::medium};
    static constexpr Rgba cardHintColor = VeltoStyle::fg3;
    static constexpr TextRole familyRole{.size = 13, .weight = FontWeight::medium};
    static constexpr Rgba familyColor = VeltoStyle::fg0;
    static constexpr const char* detailPrefix = "\u00B7 ";
    static constexpr TextRole detailRole{.size = 11};
    static constexpr Rgba detailColor = VeltoStyle::fg2;
    static constexpr const char* cycleSymbol = "arrow.triangle.2.circlepath";
    static constexpr double cycleSymbolSize = 10;
    static constexpr FontWeight cycleSymbolWeight = FontWeight::medium;
    static constexpr Rgba cycleSymbolColor = VeltoStyle::fg3;

    // Last transcript, or the hint when there is none.
    static constexpr double hintInset = 14;
    static constexpr TextRole hintRole{.size = 12};
    static constexpr Rgba hintColor = VeltoStyle::fg2;
    static constexpr double transcriptInsetHorizontal = 14, transcriptInsetVertical = 12, transcriptSpacing = 8;
    static constexpr const char* transcriptCaption = "LAST TRANSCRIPT \u00B7 ";
    static constexpr TextRole transcriptRole{.size = 12};
    static constexpr Rgba transcriptColor = VeltoStyle::fg1;
    static constexpr std::size_t transcriptLines = 2;
    static constexpr double metaSpacing = 6;
    static constexpr TextRole metaRole{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr Rgba metaColor = VeltoStyle::fg2;

    // Copy button.
    static constexpr const char* copyTitle = "Copy";
    static constexpr const char* copySymbol = "doc.on.doc";
    static constexpr double copySymbolSize = 9;
    static constexpr FontWeight copySymbolWeight = FontWeight::semibold;
    static constexpr TextRole copyRole{.size = 11, .weight = FontWeight::medium};
    static constexpr double copySpacing = 4, copyInsetHorizontal = 8, copyInsetVertical = 4, copyBorderWidth = 1;
    static constexpr Rgba copyColor = VeltoStyle::fg1;
    static constexpr Rgba copyFill = VeltoStyle::bg3.opacity(0.5);
    static constexpr Rgba copyBorder = VeltoStyle::line1;

    // Menu rows.
    static constexpr double rowsInsetVertical = 6;
    static constexpr double rowInsetHorizontal = 14, rowInsetVertical = 7, rowSpacing = 10;
    static constexpr double rowSymbolSize = 11, rowSymbolFrame = 14;
    static constexpr FontWeight rowSymbolWeight = FontWeight::medium;
    static constexpr TextRole rowTitleRole{.size = 12.5};
    static constexpr Rgba rowTitleColor = VeltoStyle::fg0;
    static constexpr TextRole rowKeysRole{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr Rgba rowKeysColor = VeltoStyle::fg3;
    static constexpr Rgba rowHighlight = VeltoStyle::line1;

    static MenuBarBadgeStyle badgeStyle(const MenuBarViewState::Phase& phase);
    // The rows in order; the permission row only while a grant is missing.
    static std::vector<MenuBarPopoverRow> menuRows(bool allGranted);

    // The engine name's family ("Parakeet TDT v3") and detail ("open-source · ~600 MB").
    static std::string engineFamily(const std::string& engineName);
    static std::string engineDetail(const std::string& engineName);

    // "just now", "N min ago", "N hr ago", then the date and time in the
    // locale's short formats.
    static std::string relativeTime(std::chrono::system_clock::time_point date, std::chrono::system_clock::time_point now);
    // "<application or -> · m:ss".
    static std::string transcriptMeta(const TranscriptStore::Entry& entry);

    // Bottom-left origin (y up) of a popover of `size`: centred below the
    // tray icon (above it when the screen has no room below), or, when the
    // tray reports no geometry, in the top-right corner of the screen under
    // the pointer; always inside that screen's visible frame.
    static Point origin(Size size, std::optional<Rect> iconFrame, const ScreenProviding& screens);
};

}  // namespace velto
