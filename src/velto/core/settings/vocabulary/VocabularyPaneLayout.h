#pragma once

#include <array>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/SearchFieldStyle.h"

namespace velto {

// The vocabulary pane: a header with Reset and New entry, the search beside
// the totals, and one card holding the column titles and a row per entry.
struct VocabularyPaneLayout {
    static constexpr const char* eyebrow = "Post-processing \u00B7 Layer 1";
    static constexpr const char* title = "Vocabulary";
    static constexpr const char* subtitle =
        "Deterministic find-and-replace that runs in under a millisecond, before action matching. Fixes proper nouns ASR consistently "
        "mangles (\"aye pee eye\" \u2192 \"API\") and expands shorthand into boilerplate.";
    static constexpr double headerButtonSpacing = 8;
    static constexpr const char* resetTitle = "Reset";
    static constexpr const char* resetSymbol = "arrow.counterclockwise";
    static constexpr VeltoBtnKind resetKind = VeltoBtnKind::ghost;
    static constexpr const char* newTitle = "New entry";
    static constexpr const char* newSymbol = "plus";
    static constexpr VeltoBtnKind newKind = VeltoBtnKind::primary;
    static constexpr VeltoBtnSize headerButtonSize = VeltoBtnSize::md;

    static constexpr double statsSpacing = 8, statsInsetHorizontal = PaneMetrics::gutter, statsInsetTop = 16, statsInsetBottom = 14;
    static constexpr TextRole totalsRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr Rgba totalsColor = VeltoStyle::fg3;

    static constexpr SearchFieldStyle search{.placeholder = "Search\u2026",
                                            .insetHorizontal = 9,
                                            .insetVertical = 0,
                                            .height = 26,
                                            .fieldWidth = 200,
                                            .cornerRadius = 6,
                                            .fill = Rgba::white(0.04)};

    static constexpr double cardCornerRadius = 10, cardInset = PaneMetrics::gutter;
    static constexpr Rgba cardFill = VeltoStyle::bg2.opacity(0.55), cardBorder = VeltoStyle::line1;
    static constexpr double dividerHeight = PaneMetrics::hairline;
    static constexpr Rgba dividerColor = VeltoStyle::line1;

    // The columns: heard and written share the free width, the rest are fixed.
    static constexpr double columnSpacing = 12, rowInsetHorizontal = 14;
    static constexpr double switchColumnWidth = 56, hitsColumnWidth = 50, deleteColumnWidth = 24;
    static constexpr double headerInsetVertical = 10;
    static constexpr Rgba headerFill{0.1, 0.104, 0.124, 1};
    static constexpr TextRole headerRole{.size = 10, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba headerColor = VeltoStyle::fg3;
    static constexpr std::array<const char*, 6> columnTitles{"HEARD", "WRITTEN", "WORD", "CASE", "HITS", ""};

    static constexpr double rowInsetVertical = 9;
    static constexpr const char* heardPlaceholder = "heard";
    static constexpr const char* writtenPlaceholder = "written";
    static constexpr TextRole fieldRole{.size = 12.5, .design = FontDesign::monospaced};
    static constexpr Rgba heardColor = VeltoStyle::fg1, writtenColor = VeltoStyle::fg0;
    static constexpr TextRole hitsRole{.size = 11, .design = FontDesign::monospaced};
    static constexpr Rgba hitsColor(long long hits) { return hits > 0 ? VeltoStyle::fg1 : VeltoStyle::fg3; }
    static constexpr const char* deleteSymbol = "xmark";
    static constexpr double deleteSymbolSize = 11;
    static constexpr FontWeight deleteSymbolWeight = FontWeight::medium;
    static constexpr Rgba deleteColor(bool hovered) { return hovered ? VeltoStyle::live : VeltoStyle::fg3; }

    static constexpr double emptySpacing = 12, emptyInset = 40;
    static constexpr const char* emptySymbol = "book";
    static constexpr double emptySymbolSize = 28;
    static constexpr FontWeight emptySymbolWeight = FontWeight::light;
    static constexpr Rgba emptySymbolColor = VeltoStyle::fg3;
    static constexpr const char* emptyText = "No matching entries";
    static constexpr TextRole emptyTextRole{.size = 12};
    static constexpr Rgba emptyTextColor = VeltoStyle::fg2;
};

}  // namespace velto
