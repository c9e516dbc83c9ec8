#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "velto/core/Action.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoBadgeLayout.h"
#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// How each action type is named and shown, in the list and in the editor.
struct ActionTypeTexts {
    const char* label;
    const char* symbol;
    const char* bodyCaption;
    const char* bodyHint;
    VeltoBadgeTone badgeTone;

    static constexpr ActionTypeTexts of(ActionType type) {
        switch (type) {
            case ActionType::shell:
                return {"Shell", "terminal", "Command", "runs in /bin/zsh -lc", VeltoBadgeTone::neutral};
            case ActionType::url:
                return {"URL", "globe", "URL", "opened with xdg-open", VeltoBadgeTone::neutral};
            case ActionType::applescript:
                break;
        }
        return {"AppleScript", "applescript", "Script", "activate or terminal forms only", VeltoBadgeTone::sonic};
    }
};

// The voice actions pane: header, then the empty state or the list beside
// the editor.
struct ActionsPaneLayout {
    static constexpr const char* eyebrow = "Voice \u2192 Anything";
    static constexpr const char* title = "Actions";
    static constexpr const char* subtitle =
        "Bind trigger phrases to AppleScript, shell commands, or URLs. When a transcript matches a phrase, Ravik runs the action "
        "instead of pasting text.";
    static constexpr const char* newActionTitle = "New action";
    static constexpr const char* newActionSymbol = "plus";

    // Empty state.
    static constexpr double emptySpacing = 14;
    static constexpr const char* emptySymbol = "bolt.slash";
    static constexpr double emptySymbolSize = 32;
    static constexpr Rgba emptySymbolColor = VeltoStyle::fg3;
    static constexpr const char* emptyTitle = "No actions yet";
    static constexpr TextRole emptyTitleRole{.size = 14, .weight = FontWeight::medium};
    static constexpr Rgba emptyTitleColor = VeltoStyle::fg1;
    static constexpr const char* emptyHint = "Add a phrase, paste an AppleScript / shell command, save.";
    static constexpr TextRole emptyHintRole{.size = 12};
    static constexpr Rgba emptyHintColor = VeltoStyle::fg2;
    static constexpr const char* restoreTitle = "Restore defaults";
    static constexpr const char* restoreSymbol = "arrow.counterclockwise";

    // List column.
    static constexpr double columnLineWidth = PaneMetrics::hairline;
    static constexpr Rgba columnLineColor = VeltoStyle::line1;
    static constexpr double footerInsetVertical = 16;
    static constexpr const char* resetTitle = "Reset to defaults";
    static constexpr const char* resetSymbol = "arrow.counterclockwise";
    static constexpr const char* revealTitle = "Show in file manager";
    static constexpr const char* revealSymbol = "folder";

    // Editor column.
    static constexpr double editorWidth = 460;
    static constexpr Rgba editorBackground{0.118, 0.122, 0.143, 1};

    // A row.
    static constexpr double rowSpacing = 14;
    static constexpr double rowInsetHorizontal = 16, rowInsetVertical = 12;
    static constexpr double rowIconTile = 32, rowIconRadius = 7;
    static constexpr TextRole rowIconRole{.size = 13, .weight = FontWeight::medium};
    static constexpr double rowTextSpacing = 5;
    static constexpr TextRole rowNameRole{.size = 13, .weight = FontWeight::medium};
    static constexpr Rgba rowNameColor = VeltoStyle::fg0;
    static constexpr double chipSpacing = 5;
    static constexpr std::size_t chipsShown = 2;
    static constexpr TextRole chipRole{.size = 10.5, .design = FontDesign::monospaced};
    static constexpr Rgba chipTextColor = VeltoStyle::fg1;
    static constexpr double chipInsetHorizontal = 6, chipInsetVertical = 1, chipRadius = 4;
    static constexpr Rgba chipFill = Rgba::white(0.05);
    static constexpr TextRole moreRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba moreColor = VeltoStyle::fg3;
    static constexpr Rgba selectedRowFill = Rgba::white(0.04);
    static constexpr double selectionBarWidth = 2;
    static constexpr Rgba selectionBarColor = VeltoStyle::sonicAccent;

    // What a row's phrase line shows: how many chips, and whether the count.
    struct PhraseLine {
        std::size_t chips = 0;
        bool count = false;
        bool operator==(const PhraseLine&) const = default;
    };
    // The chips (given the widths of the first two phrases') and then the
    // count (given its width, when there are more phrases), each whole and in
    // order while `room` lasts: the first that has no room hides with all
    // after it, and the count goes with the second chip, whose phrases it
    // counts on from. No text is cut, and nothing reaches the badge.
    static PhraseLine phraseLine(double room, std::span<const double> chipWidths, std::optional<double> countWidth);
    // The width of a row's name and phrase line: the row less its insets, the
    // icon tile, the badge and the spacing between them.
    static double textRoom(double rowWidth, double badgeWidth);
    // Every row is as high: one line of name over one line of chips, or the icon tile.
    static double rowHeight(double nameHeight, double chipHeight);

    // Shared by tiles and outlines.
    static constexpr Rgba tileFill = VeltoStyle::bg3;
    static constexpr Rgba border = VeltoStyle::line1;
    static constexpr double borderWidth = PaneMetrics::hairline;
    static constexpr Rgba accent = VeltoStyle::sonicAccent;
};

// The action editor: one scrolling column of header, phrases, type, body and
// the two commands.
struct ActionEditorLayout {
    static constexpr double spacing = 18, inset = 22;

    static constexpr double headerSpacing = 12;
    static constexpr double headerTile = 36, headerTileRadius = 8;
    static constexpr TextRole headerSymbolRole{.size = 14, .weight = FontWeight::medium};
    static constexpr TextRole headerNameRole{.size = 14, .weight = FontWeight::semibold};
    static constexpr Rgba headerNameColor = VeltoStyle::fg0;

    static constexpr double fieldSpacing = 7;
    static constexpr const char* phrasesCaption = "Trigger phrases";
    static constexpr double phraseRowsSpacing = 6;
    static constexpr double phraseSpacing = 8, phraseInsetHorizontal = 11, phraseInsetVertical = 7, phraseRadius = 7;
    static constexpr Rgba phraseFill = VeltoStyle::bg2;
    static constexpr const char* phraseSymbol = "mic";
    static constexpr double phraseSymbolSize = 11;
    static constexpr Rgba phraseSymbolColor = VeltoStyle::fg3;
    static constexpr const char* phrasePlaceholder = "trigger phrase";
    static constexpr TextRole fieldRole{.size = 12, .design = FontDesign::monospaced};
    static constexpr Rgba fieldColor = VeltoStyle::fg0;
    static constexpr const char* removeSymbol = "xmark";
    static constexpr double removeSymbolSize = 10, removeInset = 4;
    static constexpr Rgba removeColor = VeltoStyle::fg3, removeHoverColor = VeltoStyle::live;

    static constexpr const char* draftPlaceholder = "Type a phrase, press Return\u2026";
    static constexpr double draftDash = 4;
    static constexpr Rgba draftOutline = VeltoStyle::line2;
    static constexpr const char* addSymbol = "plus.circle.fill";
    static constexpr const char* addDisabledSymbol = "plus.circle";
    static constexpr double addSymbolSize = 14;
    static constexpr Rgba addColor = VeltoStyle::sonicAccent, addDisabledColor = VeltoStyle::fg3;
    static constexpr const char* addToolTip = "Add trigger phrase";

    static constexpr const char* typeCaption = "Action type";
    static constexpr double tileSpacing = 6, tileInnerSpacing = 7, tileInsetHorizontal = 10, tileInsetVertical = 8, tileRadius = 7;
    static constexpr TextRole tileSymbolRole{.size = 12, .weight = FontWeight::medium};
    static constexpr TextRole tileLabelRole{.size = 12};
    static constexpr Rgba tileSymbolColor = VeltoStyle::fg2, tileSymbolSelectedColor = VeltoStyle::sonicAccent;
    static constexpr Rgba tileLabelColor = VeltoStyle::fg1, tileLabelSelectedColor = VeltoStyle::fg0;
    static constexpr Rgba tileFill = VeltoStyle::bg2, tileHoverFill = VeltoStyle::bg3;
    static constexpr Rgba tileSelectedFill = VeltoStyle::sonicAccent.opacity(0.12);
    static constexpr Rgba tileSelectedBorder = VeltoStyle::sonicAccent.opacity(0.35);

    static constexpr TextRole hintRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba hintColor = VeltoStyle::fg3;
    static constexpr double bodyInset = 10, bodyMinHeight = 140, bodyRadius = 8;
    static constexpr Rgba bodyFill{0.092, 0.096, 0.116, 1};

    static constexpr double commandSpacing = 8;
    static constexpr const char* testTitle = "Test now";
    static constexpr const char* testSymbol = "play.fill";
    static constexpr const char* deleteTitle = "Delete";
    static constexpr const char* deleteSymbol = "trash";
};

}  // namespace velto
