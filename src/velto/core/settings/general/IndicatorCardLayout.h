#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "velto/core/EnginePreference.h"
#include "velto/core/OverlayVariant.h"
#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoBadgeLayout.h"
#include "velto/core/kit/VeltoStyle.h"
#include "velto/core/settings/general/GeneralPaneLayout.h"

namespace velto {

// The general pane's "On-screen indicator" card: the variant row, the grid
// of tiles, the banner shown while the engine in use streams no live words,
// and the live-partials row.
struct IndicatorCardLayout {
    static constexpr const char* variantTitle = "Variant";
    static constexpr const char* variantSubtitlePrefix = "Choose how Ravik shows that it's listening: ";
    static constexpr VeltoBadgeTone variantTone = VeltoBadgeTone::sonic;

    // The grid: three flexible columns, padded on every side.
    static constexpr int gridColumns = 3;
    static constexpr double gridColumnMinWidth = 10;
    static constexpr double gridSpacing = 10;  // between columns and between rows
    static constexpr double gridInset = 14;

    struct GridPlacement {
        std::vector<Rect> tiles;  // top-left origin, y down
        double height = 0;
    };
    static double gridColumnWidth(double gridWidth);
    // Tiles in reading order, each as tall as it needs, centred in its row.
    static GridPlacement placeTiles(double gridWidth, const std::vector<double>& tileHeights);

    // The two looks that show live words and so need a streaming engine.
    static constexpr std::array<OverlayVariant, 2> streamingVariants{OverlayVariant::transcriptBar, OverlayVariant::inlineGhost};
    // False only while Parakeet TDT v3 is in use without the streaming model.
    static bool streamingAvailable(EnginePreference live, bool streamingModelOnDisk);
    static bool tileDisabled(OverlayVariant variant, bool streamingAvailable);
    static std::string variantSubtitle(OverlayVariant variant);

    // Live partial transcripts.
    static constexpr const char* partialsTitle = "Live partial transcripts";
    static std::string partialsDescription(EnginePreference live, bool streamingModelOnDisk);

    // The banner.
    static constexpr double bannerSpacing = 12;
    static constexpr double bannerInset = 14;
    static constexpr double bannerOuterInset = 14;  // left, right and bottom, inside the card
    static constexpr double bannerCornerRadius = 8;
    static constexpr Rgba bannerFill = VeltoStyle::warn.opacity(0.07);
    static constexpr Rgba bannerBorder = VeltoStyle::warn.opacity(0.25);
    static constexpr double bannerBorderWidth = PaneMetrics::hairline;
    static constexpr const char* bannerSymbol = "waveform.slash";
    static constexpr double bannerSymbolSize = 14, bannerSymbolFrameWidth = 18;
    static constexpr FontWeight bannerSymbolWeight = FontWeight::medium;
    static constexpr Rgba bannerSymbolColor = VeltoStyle::warn;
    static constexpr double bannerTextSpacing = 6;
    static constexpr const char* bannerTitle = "Transcript bar and Inline ghost need a streaming engine";
    static constexpr TextRole bannerTitleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr Rgba bannerTitleColor = VeltoStyle::fg0;
    static constexpr const char* bannerText =
        "Parakeet TDT v3 is file-based - it can't show live words while you speak. Switch to the on-device engine (instant, zero download) or add "
        "the Parakeet Streaming model in the Engines pane for partials with Parakeet-class accuracy.";
    static constexpr TextRole bannerTextRole{.size = 11.5, .lineSpacing = 2};
    static constexpr Rgba bannerTextColor = VeltoStyle::fg1;
    static constexpr double bannerButtonSpacing = 8, bannerButtonsTopInset = 2;
    static constexpr PaneButtonSpec useAppleSpeechButton{"Use on-device engine", "checkmark", VeltoBtnKind::secondary, VeltoBtnSize::sm};
    static constexpr PaneButtonSpec openEnginesButton{"Open Engines", "arrow.right", VeltoBtnKind::ghost, VeltoBtnSize::sm};
};

}  // namespace velto
