#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The history pane's look: its texts, sizes and colours.
struct HistoryPaneLayout {
    static constexpr const char* title = "History";
    static constexpr const char* subtitle =
        "Every transcript stays on this computer. Search the past 50 dictations, copy the text, or wipe entries you don't want lingering "
        "on "
        "disk.";
    static constexpr const char* clearAllTitle = "Clear all";
    static constexpr const char* clearAllSymbol = "trash";
    static constexpr double headerButtonSpacing = 8;
    static constexpr const char* searchPlaceholder = "Search…";
    static constexpr const char* searchSymbol = "magnifyingglass";
    static constexpr const char* emptySymbol = "waveform";

    static constexpr double filterRowSpacing = 8, filterRowInsetX = PaneMetrics::gutter, filterRowTop = 14, filterRowBottom = 12;
    // The search field gives up width down to its minimum before the window
    // would have to grow.
    static constexpr double searchMinimumWidth = 110;
    static constexpr double searchWidth = 160, searchHeight = 24, searchInsetX = 9, searchSpacing = 6, searchRadius = 6;
    static constexpr Rgba searchFill = Rgba::white(0.04);
    static constexpr TextRole searchRole{.size = 12};
    static constexpr double searchSymbolSize = 11;
    static constexpr TextRole metricRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr double emptySpacing = 16, emptySymbolSize = 32;
    static constexpr TextRole emptyRole{.size = 13};
    static constexpr double detailWidth = 380;
    static constexpr Rgba detailBackground{0.118, 0.122, 0.143, 1};

    // FilterChip
    static constexpr TextRole chipRole{.size = 11, .weight = FontWeight::medium};
    static constexpr double chipInsetX = 10, chipInsetY = 4;
    static constexpr Rgba chipActiveFill = Rgba::white(0.08), chipHoverFill = Rgba::white(0.04);

    // HistoryRow
    static constexpr double rowSpacing = 12, rowInsetX = 16, rowInsetY = 14, iconSize = 28, iconRadius = 6;
    static constexpr TextRole initialRole{.size = 12, .weight = FontWeight::semibold, .design = FontDesign::monospaced};
    static constexpr TextRole appNameRole{.size = 12, .weight = FontWeight::medium};
    static constexpr TextRole timeRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr TextRole rowTextRole{.size = 12.5};
    static constexpr double rowTextLines = 2, rowColumnSpacing = 4, headlineSpacing = 6, footerSpacing = 8, footerTop = 4;
    // A row lays out no more of a transcript: far more than its two lines show however wide.
    static constexpr std::size_t rowTextBytes = 4096;
    // What a row of that width leaves its transcript.
    static constexpr double rowTextWidth(double rowWidth) { return rowWidth - 2 * rowInsetX - iconSize - rowSpacing; }
    static constexpr TextRole footerRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba selectedFill = Rgba::white(0.04);
    static constexpr double selectionBarWidth = 2;
    static constexpr const char* noAppName = "-";
    static constexpr const char* separator = "·";  // between the items of a line
    static std::string wpmText(std::int64_t wpm) { return std::to_string(wpm) + " WPM"; }

    // HistoryDetail
    static constexpr double detailSpacing = 18, detailInset = 22, metadataSpacing = 8;
    static constexpr TextRole metadataDateRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr TextRole metadataAppRole{.size = 11};
    static constexpr TextRole separatorRole{};
    static constexpr const char* unknownApp = "Unknown app";
    static constexpr TextRole bodyRole{.size = 13.5, .lineSpacing = 3};
    static constexpr double bodyInset = 14, cardRadius = 9;
    static constexpr double bodyMinimumLines = 3;  // the card keeps them in a low window; the column scrolls then
    static constexpr double statsRowSpacing = 14, statCellSpacing = 3;
    // Also the object names of the values.
    static constexpr const char* engineStat = "Engine";
    static constexpr const char* durationStat = "Duration";
    static constexpr const char* wordsStat = "Words";
    static constexpr const char* speedStat = "Speed";
    static constexpr TextRole statLabelRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr TextRole statValueRole{.size = 12.5};
    static constexpr const char* noSpeed = "-";
    static constexpr double buttonSpacing = 8;
    static constexpr const char* copyTitle = "Copy";
    static constexpr const char* copySymbol = "doc.on.doc";
    static constexpr const char* deleteTitle = "Delete";
    static constexpr const char* deleteSymbol = "trash";
    static constexpr const char* postTitle = "POST-PROCESSING";
    static constexpr const char* postText =
        "Vocabulary + formatting profile applied automatically. Re-run by holding dictation hotkey again.";
    static constexpr TextRole postTextRole{.size = 11.5, .lineSpacing = 2};
    static constexpr double postInset = 12, postSpacing = 6;
    static constexpr Rgba postFill = Rgba::white(0.025);
};

}  // namespace velto
