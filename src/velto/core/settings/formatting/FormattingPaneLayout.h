#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The formatting pane: header, then the profile list beside the editor.
struct FormattingPaneLayout {
    static constexpr const char* eyebrow = "Post-processing \u00B7 Layer 2";
    static constexpr const char* title = "Formatting";
    static constexpr const char* subtitle =
        "Per-app rules that run after Vocabulary. Ravik reads the focused application's ID (its desktop file id or WM_CLASS), picks "
        "the matching profile, and applies its toggles before pasting.";
    static constexpr const char* resetTitle = "Reset";
    static constexpr const char* resetSymbol = "arrow.counterclockwise";
    static constexpr double headerButtonSpacing = 8;

    static constexpr double listWidth = 280;
    static constexpr double listSpacing = 4, listInsetHorizontal = 12, listInsetVertical = 14;
    static constexpr double columnLineWidth = PaneMetrics::hairline;
    static constexpr Rgba columnLineColor = VeltoStyle::line1;

    // A row.
    static constexpr double rowSpacing = 11, rowInsetHorizontal = 12, rowInsetVertical = 9, rowRadius = 7;
    static constexpr Rgba rowSelectedFill = Rgba::white(0.06), rowHoverFill = Rgba::white(0.03);
    static constexpr double rowTile = 30, rowTileRadius = 6;
    static constexpr TextRole rowSymbolRole{.size = 13, .weight = FontWeight::medium};
    static constexpr double rowTextSpacing = 2;
    static constexpr TextRole rowNameRole{.size = 12.5, .weight = FontWeight::medium};
    static constexpr Rgba rowNameColor = VeltoStyle::fg0;
    static constexpr TextRole rowAppsRole{.size = 10.5};
    static constexpr Rgba rowAppsColor = VeltoStyle::fg2;

    static constexpr Rgba tileFill = VeltoStyle::bg3;
    static constexpr Rgba border = VeltoStyle::line1;
    static constexpr double borderWidth = PaneMetrics::hairline;
    static constexpr Rgba accent = VeltoStyle::sonicAccent;
};

// The profile editor: one scrolling column of header, bundle ids, rules and preview.
struct ProfileEditorLayout {
    static constexpr double spacing = 22, inset = 24;

    static constexpr double headerSpacing = 14, headerTile = 44, headerTileRadius = 9;
    static constexpr TextRole headerSymbolRole{.size = 18, .weight = FontWeight::medium};
    static constexpr double headerTextSpacing = 3;
    static constexpr TextRole nameRole{.size = 17, .weight = FontWeight::semibold, .tracking = -0.2};
    static constexpr Rgba nameColor = VeltoStyle::fg0;
    static constexpr TextRole subtitleRole{.size = 12};
    static constexpr Rgba subtitleColor = VeltoStyle::fg2;

    static constexpr double fieldSpacing = 7;
    static constexpr const char* appsCaption = "Application IDs";
    static constexpr double noteInset = 11, noteRadius = 7;
    static constexpr Rgba noteFill = VeltoStyle::bg2.opacity(0.4);
    static constexpr double flowSpacing = 6;

    static constexpr double chipSpacing = 5, chipInsetHorizontal = 9, chipInsetVertical = 5, chipRadius = 6;
    static constexpr Rgba chipFill = VeltoStyle::bg2;
    static constexpr double dotSize = 5;
    static constexpr TextRole chipRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr Rgba chipTextColor = VeltoStyle::fg0;
    static constexpr const char* chipRemoveSymbol = "xmark";
    static constexpr double chipRemoveSize = 9;
    static constexpr Rgba chipRemoveColor = VeltoStyle::fg3, chipRemoveHoverColor = VeltoStyle::live;

    static constexpr double addSpacing = 6;
    static constexpr const char* addSymbol = "plus.circle";
    static constexpr double addSymbolSize = 11;
    static constexpr Rgba addSymbolColor = VeltoStyle::fg3;
    static constexpr const char* addPlaceholder = "e.g. org.gnome.TextEditor";
    static constexpr double addFieldWidth = 200, addDash = 3;
    static constexpr Rgba addOutline = VeltoStyle::line2;

    static constexpr const char* rulesCaption = "Behavior";
    static constexpr double cardRadius = 9;
    static constexpr Rgba cardFill = VeltoStyle::bg2.opacity(0.55);
    static constexpr double ruleSpacing = 14, ruleInsetHorizontal = 14, ruleInsetVertical = 11, ruleTextSpacing = 2;
    static constexpr TextRole ruleTitleRole{.size = 12.5};
    static constexpr Rgba ruleTitleColor = VeltoStyle::fg0, ruleTitleDimmedColor = VeltoStyle::fg3;
    static constexpr TextRole ruleDescriptionRole{.size = 11, .lineSpacing = 1};
    static constexpr Rgba ruleDescriptionColor = VeltoStyle::fg2, ruleDescriptionDimmedColor = VeltoStyle::fg3.opacity(0.6);
    static constexpr double dimmedToggleOpacity = 0.4;
    static constexpr double dividerHeight = PaneMetrics::hairline;
    static constexpr Rgba dividerColor = VeltoStyle::line1;

    static constexpr const char* previewCaption = "Preview";
    static constexpr double previewInset = 14, previewSpacing = 12, blockSpacing = 6;
    static constexpr const char* heardCaption = "Heard";
    static constexpr const char* writtenCaption = "Written";
    static constexpr TextRole blockCaptionRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba heardCaptionColor = VeltoStyle::fg3, writtenCaptionColor = VeltoStyle::sonicAccent;
    static constexpr TextRole monoBlockRole{.size = 12.5, .design = FontDesign::monospaced, .lineSpacing = 2};
    static constexpr TextRole plainBlockRole{.size = 13, .lineSpacing = 2};
    static constexpr Rgba heardColor = VeltoStyle::fg2, writtenColor = VeltoStyle::fg0;
};

}  // namespace velto
