#pragma once

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SearchFieldStyle.h"

namespace velto {

// The spoken shortcuts pane: a header, a toolbar (search, add, reset) over a
// scrolling column of shortcut rows, or the empty state.
struct ShortcutsPaneLayout {
    static constexpr const char* eyebrow = "Customize";
    static constexpr const char* title = "Shortcuts";
    static constexpr const char* subtitle =
        "Spoken phrases that become real keystrokes inside your transcript. Useful for filling forms (\"press tab\") or invoking app "
        "shortcuts (\"select all\", \"press undo\").";

    static constexpr double toolbarSpacing = 10, toolbarInsetHorizontal = PaneMetrics::gutter, toolbarInsetVertical = 14;
    static constexpr Rgba toolbarRule = VeltoStyle::line1;

    static constexpr SearchFieldStyle search{.placeholder = "Search phrases or keystrokes",
                                            .insetHorizontal = 10,
                                            .insetVertical = 6,
                                            .maxWidth = 280,
                                            .cornerRadius = 7,
                                            .fill = Rgba::white(0.06)};

    static constexpr const char* addTitle = "Add shortcut";
    static constexpr const char* addSymbol = "plus";
    static constexpr VeltoBtnKind addKind = VeltoBtnKind::secondary;
    static constexpr const char* resetTitle = "Reset to defaults";
    static constexpr const char* resetSymbol = "arrow.uturn.backward";
    static constexpr VeltoBtnKind resetKind = VeltoBtnKind::ghost;
    static constexpr VeltoBtnSize toolbarButtonSize = VeltoBtnSize::sm;

    static constexpr double listSpacing = 8, listInset = PaneMetrics::gutter, listMaxWidth = 880, listBottomSpacer = 24;

    static constexpr double emptySpacing = 10, emptyInsetVertical = 60;
    static constexpr const char* emptySymbol = "keyboard";
    static constexpr double emptySymbolSize = 28;
    static constexpr Rgba emptySymbolColor = VeltoStyle::fg3;
    static constexpr TextRole emptyTitleRole{.size = 13, .weight = FontWeight::medium};
    static constexpr Rgba emptyTitleColor = VeltoStyle::fg1;
    static constexpr TextRole emptyHintRole{.size = 11.5};
    static constexpr Rgba emptyHintColor = VeltoStyle::fg2;
};

// One shortcut: a header line (switch, key stroke badge, phrases, hits, Edit
// or Done, Delete) and, while open, the editor of its phrases and key stroke.
struct ShortcutRowLayout {
    static constexpr double openSpacing = 10, insetHorizontal = 14, insetVertical = 10, cornerRadius = 9;
    static constexpr Rgba fill = VeltoStyle::bg2.opacity(0.55);
    static constexpr double borderWidth = PaneMetrics::hairline;
    static constexpr Rgba border(bool editing) { return editing ? VeltoStyle::sonicAccent.opacity(0.4) : VeltoStyle::line1; }

    static constexpr double headerSpacing = 12;

    static constexpr TextRole badgeRole{.size = 12, .weight = FontWeight::semibold, .design = FontDesign::monospaced};
    static constexpr Rgba badgeText = VeltoStyle::fg0;
    static constexpr double badgeInsetHorizontal = 8, badgeInsetVertical = 4, badgeCornerRadius = 6, badgeMinWidth = 56;
    static constexpr double badgeBorderWidth = 0.8;
    static constexpr Rgba badgeFill(bool enabled) { return VeltoStyle::sonicAccent.opacity(enabled ? 0.2 : 0.06); }
    static constexpr Rgba badgeBorder(bool enabled) { return VeltoStyle::sonicAccent.opacity(enabled ? 0.4 : 0.15); }
    static constexpr double badgeOpacity(bool enabled) { return enabled ? 1 : 0.45; }

    static constexpr TextRole summaryRole{.size = 12};
    static constexpr Rgba summaryColor(bool enabled) { return enabled ? VeltoStyle::fg1 : VeltoStyle::fg3; }

    static constexpr TextRole hitsRole{.size = 10, .weight = FontWeight::medium, .design = FontDesign::monospaced};
    static constexpr Rgba hitsText = VeltoStyle::fg2;
    static constexpr double hitsInsetHorizontal = 5, hitsInsetVertical = 2, hitsCornerRadius = 4;
    static constexpr Rgba hitsFill = Rgba::white(0.06);

    static constexpr VeltoBtnKind buttonKind = VeltoBtnKind::ghost;
    static constexpr VeltoBtnSize buttonSize = VeltoBtnSize::sm;
    static constexpr const char* editTitle = "Edit";
    static constexpr const char* editSymbol = "pencil";
    static constexpr const char* doneTitle = "Done";
    static constexpr const char* doneSymbol = "checkmark";
    static constexpr const char* deleteTitle = "Delete";
    static constexpr const char* deleteSymbol = "trash";

    static constexpr double editorSpacing = 10, editorColumnsSpacing = 14, columnSpacing = 4, ruleHeight = PaneMetrics::hairline;
    static constexpr Rgba rule = VeltoStyle::line1;
    static constexpr TextRole fieldLabelRole{.size = 9, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 0.6};
    static constexpr Rgba fieldLabelColor = VeltoStyle::fg3;
    static constexpr const char* phrasesLabel = "PHRASES (comma-separated)";
    static constexpr const char* phrasesPlaceholder = "press tab, tab key, next field";
    static constexpr TextRole phrasesRole{.size = 12};
    static constexpr Rgba phrasesText = VeltoStyle::fg0;
    static constexpr double fieldInset = 8, fieldCornerRadius = 6;
    static constexpr Rgba fieldFill = Rgba::black(0.25), fieldBorder = VeltoStyle::line1;

    static constexpr const char* keystrokeLabel = "KEYSTROKE";
    static constexpr TextRole pickerRole{.size = 12, .weight = FontWeight::semibold, .design = FontDesign::monospaced};
    static constexpr Rgba pickerText = VeltoStyle::fg0;
    static constexpr const char* pickerSymbol = "chevron.down";
    static constexpr double pickerSymbolSize = 9;
    static constexpr Rgba pickerSymbolColor = VeltoStyle::fg3;
    static constexpr double pickerSpacing = 6, pickerInsetHorizontal = 10, pickerInsetVertical = 6;
};

}  // namespace velto
