#pragma once

#include <array>

#include "velto/core/kit/PaneMetrics.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"
#include "velto/core/kit/VeltoStyle.h"

namespace velto {

// The engines pane, top to bottom: header, the banner naming the engine in
// use, the card explaining the statistics, the engine cards, the card on
// downloads and, after a failure, the error card.
struct EnginesPaneLayout {
    static constexpr const char* eyebrow = "ASR \u00B7 Model Registry";
    static constexpr const char* title = "Engines";
    static constexpr const char* subtitle =
        "Pluggable transcription. The on-device engine (PocketSphinx) is the default - zero download, US English, streaming partials. "
        "Parakeet TDT v3 is the high-accuracy option for English and 26 other European/East-Asian languages - ships Apache-2.0 "
        "weights that Korvane runs on the CPU.";

    static constexpr double contentInset = PaneMetrics::gutter, contentSpacing = 14;

    // Banner.
    static constexpr double bannerPadding = 16, bannerSpacing = 16;
    static constexpr double bannerTileSize = 36, bannerTileCornerRadius = 9;
    static constexpr const char* bannerSymbol = "sparkles";
    static constexpr double bannerSymbolSize = 14;
    static constexpr FontWeight bannerSymbolWeight = FontWeight::medium;
    static constexpr Rgba bannerSymbolColor = Rgba::white();
    static constexpr double bannerTextSpacing = 2;
    static constexpr const char* bannerTitlePrefix = "Active engine \u00B7 ";
    static constexpr TextRole bannerTitleRole{.size = 13, .weight = FontWeight::semibold};
    static constexpr Rgba bannerTitleColor = VeltoStyle::fg0;
    static constexpr TextRole bannerSubtitleRole{.size = 12, .lineSpacing = 2};
    static constexpr Rgba bannerSubtitleColor = VeltoStyle::fg1;

    // The statistics key, the downloads help and the error share one box.
    static constexpr double boxInset = 14, boxCornerRadius = 9, boxBorderWidth = PaneMetrics::hairline;
    static constexpr Rgba boxFill = Rgba::white(0.025);
    static constexpr Rgba boxBorder = VeltoStyle::line1;
    static constexpr const char* infoSymbol = "info.circle";
    static constexpr double infoSymbolSize = 12;
    static constexpr Rgba infoSymbolColor = VeltoStyle::fg2;
    static constexpr double boxHeaderSpacing = 8;
    static constexpr TextRole boxTitleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr Rgba boxTitleColor = VeltoStyle::fg0;
    static constexpr TextRole boxTextRole{.size = 11.5, .lineSpacing = 2};
    static constexpr Rgba boxTextColor = VeltoStyle::fg1;

    // Statistics key.
    static constexpr double statKeySpacing = 10, statKeyRowsSpacing = 6, statKeyRowSpacing = 12;
    static constexpr const char* statKeyTitle = "Stat key";
    static constexpr const char* statKeyHint = "\u00B7 hover any column header for the same definition";
    static constexpr TextRole statKeyHintRole{.size = 11};
    static constexpr Rgba statKeyHintColor = VeltoStyle::fg3;
    static constexpr std::array<const char*, 4> statKeys{"WER", "RTF", "Size", "Lang"};
    static constexpr TextRole statKeyRole{.size = 10, .weight = FontWeight::semibold, .design = FontDesign::monospaced, .tracking = 0.5};
    static constexpr Rgba statKeyColor = VeltoStyle::fg2;
    static constexpr double statKeyWidth = 34;

    // Engine list.
    static constexpr double listSpacing = 10, listHeaderSpacing = 8, cardSpacing = 10;
    static constexpr const char* listLabel = "Available engines";
    static constexpr const char* listSeparator = "\u00B7";
    static constexpr TextRole listSeparatorRole{.size = 11};
    static constexpr Rgba listSeparatorColor = VeltoStyle::fg3;
    static constexpr TextRole summaryRole{.size = 11};
    static constexpr Rgba summaryColor = VeltoStyle::fg2;

    // Help.
    static constexpr double helpSpacing = 8;
    static constexpr const char* helpTitle = "How model downloads work";
    static constexpr const char* helpText =
        "Selecting Parakeet TDT v3 or Parakeet Streaming downloads the weights to ~/.local/share/Korvane/Models/ (managed by Korvane). "
        "The download runs in the background while the on-device engine continues to handle dictation; Ravik switches automatically once "
        "the model lands. The on-device engine itself requires no download. With both Parakeet models on disk and TDT v3 active, the Streaming model "
        "auto-runs as a partials side-car (hybrid mode) so the overlay shows live transcription while finals still come from TDT v3.";

    // Error.
    static constexpr double errorSpacing = 10, errorTextSpacing = 4;
    static constexpr const char* errorSymbol = "exclamationmark.triangle.fill";
    static constexpr double errorSymbolSize = 14;
    static constexpr Rgba errorSymbolColor = VeltoStyle::warn;
    static constexpr const char* errorTitle = "Download failed";
    static constexpr const char* errorCloseSymbol = "xmark.circle.fill";
    static constexpr Rgba errorCloseColor = VeltoStyle::fg3;
    static constexpr double errorCloseSize = 14;
    static constexpr Rgba errorFill = VeltoStyle::warn.opacity(0.1);
    static constexpr Rgba errorBorder = VeltoStyle::warn.opacity(0.35);
};

}  // namespace velto
