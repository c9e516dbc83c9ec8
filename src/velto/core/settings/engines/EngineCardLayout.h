#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto/core/EnginePreference.h"
#include "velto/core/kit/Fill.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoButtonLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/engines/EngineCatalogue.h"

namespace velto {

// The status line of a card: a symbol (or, with none, the spinner) and a text.
struct EngineStatusLine {
    std::string text;
    std::optional<std::string> symbol;  // none: the spinner
    Rgba iconColor;
    Rgba textColor;
    bool operator==(const EngineStatusLine&) const = default;
};

// The card's main button.
struct EnginePrimaryAction {
    std::string title;
    std::optional<std::string> symbol;
    VeltoBtnKind kind = VeltoBtnKind::secondary;
    bool enabled = true;
    bool selects = false;  // a click chooses the engine; otherwise it does nothing
    bool operator==(const EnginePrimaryAction&) const = default;
};

// One engine in the engines pane: icon tile, texts, badges and status on the
// left; buttons and statistics on the right; the whole card chooses the engine
// when clicked.
struct EngineCardLayout {
    static constexpr double padding = 16;
    static constexpr double columnSpacing = 14;  // tile, texts, buttons
    static constexpr double cornerRadius = 10;
    static constexpr double borderWidth = PaneMetrics::hairline;
    static constexpr Rgba fill = VeltoStyle::bg2, hoveredFill = VeltoStyle::bg3;
    static constexpr Rgba border = VeltoStyle::line1;  // available
    static constexpr Rgba chosenBorder = VeltoStyle::sonicAccent.opacity(0.35);

    // Icon tile.
    static constexpr double tileSize = 40, tileCornerRadius = 9, tileBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba tileFill = VeltoStyle::bg3;  // available; else the sonic gradient
    static constexpr Rgba tileBorder = VeltoStyle::line2;
    static constexpr const char* tileSymbol = "cpu";
    static constexpr double tileSymbolSize = 16;
    static constexpr FontWeight tileSymbolWeight = FontWeight::medium;
    static constexpr Rgba tileSymbolColor = VeltoStyle::fg1;  // available; else white
    static constexpr Rgba chosenTileSymbolColor = Rgba::white();

    // Texts.
    static constexpr double textSpacing = 6;
    static constexpr double titleSpacing = 8;
    static constexpr TextRole familyNameRole{.size = 14, .weight = FontWeight::semibold, .tracking = -0.1};
    static constexpr Rgba familyNameColor = VeltoStyle::fg0;
    static constexpr TextRole vendorRole{.size = 11};
    static constexpr Rgba vendorColor = VeltoStyle::fg3;
    static constexpr TextRole runtimeRole{.size = 11.5};
    static constexpr Rgba runtimeColor = VeltoStyle::fg2;
    static constexpr TextRole summaryRole{.size = 12.5, .lineSpacing = 2};
    static constexpr Rgba summaryColor = VeltoStyle::fg1;
    static constexpr double summaryMaxWidth = 540, summaryExtraTop = 4;
    static constexpr double badgeSpacing = 6, badgeExtraTop = 2;
    static constexpr double statusSpacing = 6, statusExtraTop = 6;
    static constexpr TextRole statusIconRole{.size = 11, .weight = FontWeight::medium};
    static constexpr double statusIconWidth = 14;
    static constexpr TextRole statusTextRole{.size = 11.5};
    // The spinner: an arc turning once a period, a small spinner scaled down.
    static constexpr double spinnerScale = 0.6;
    static constexpr double spinnerDiameter = 16 * spinnerScale, spinnerLineWidth = 2 * spinnerScale;
    static constexpr double spinnerArcDegrees = 270;
    static constexpr std::chrono::milliseconds spinnerPeriod{1000};

    // Buttons and statistics.
    static constexpr double trailingSpacing = 10, actionSpacing = 6;
    static constexpr VeltoBtnSize primarySize = VeltoBtnSize::sm;
    static constexpr double linkSpacing = 4, linkInsetHorizontal = 6, linkInsetVertical = 3;
    static constexpr TextRole linkSymbolRole{.size = 9, .weight = FontWeight::medium};
    static constexpr TextRole linkTitleRole{.size = 10.5, .weight = FontWeight::medium};
    static constexpr const char* hybridSymbol = "icloud.and.arrow.down";
    static constexpr const char* hybridTitle = "Add for live partials";
    static constexpr Rgba hybridColor = VeltoStyle::sonicAccent;
    static constexpr const char* hybridToolTip =
        "Download Nemotron alongside Parakeet TDT v3 to enable live partial transcripts in the overlay. Keeps TDT v3 as the active engine "
        "for top-WER finals.";
    static constexpr const char* deleteSymbol = "trash";
    static constexpr const char* deleteTitle = "Delete model";
    static constexpr Rgba deleteColor = VeltoStyle::fg3;
    static constexpr const char* deleteToolTip = "Delete the model files from disk. You can re-download anytime.";
    static constexpr double statSpacing = 12, statCellSpacing = 1;
    static constexpr TextRole statKeyRole{.size = 9, .weight = FontWeight::semibold, .tracking = 0.5};
    static constexpr Rgba statKeyColor = VeltoStyle::fg3;
    static constexpr TextRole statValueRole{.size = 10.5, .design = FontDesign::monospaced};
    static constexpr Rgba statValueColor = VeltoStyle::fg2;

    static Fill cardFill(bool hovered) { return hovered ? hoveredFill : fill; }
    static Rgba cardBorder(EngineCardState state) { return state == EngineCardState::available ? border : chosenBorder; }
    static Fill tileFillFor(EngineCardState state);
    static Rgba tileSymbolColorFor(EngineCardState state) {
        return state == EngineCardState::available ? tileSymbolColor : chosenTileSymbolColor;
    }

    static EngineStatusLine statusLine(EnginePreference engine, EngineCardState state, const ModelStatus& status,
                                       EnginePreference liveEngine);
    static EnginePrimaryAction primaryAction(EngineCardState state);
    // "Add for live partials": the streaming engine beside the batch engine in
    // use, neither chosen nor queued, its model absent.
    static bool showsHybridDownload(EnginePreference engine, EngineCardState state, const ModelStatus& status, EnginePreference liveEngine);
    // Any downloaded model but the built-in engine's, whatever the card state.
    static bool showsDelete(EnginePreference engine, const ModelStatus& status);
    // The four statistics, key and value, in order.
    static std::vector<std::pair<std::string, std::string>> stats(const EngineDescriptor& descriptor);
};

}  // namespace velto
