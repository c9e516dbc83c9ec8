#include "velto/core/settings/general/IndicatorCardLayout.h"

#include <algorithm>

#include "velto/core/settings/general/OverlayVariantTexts.h"

namespace velto {

double IndicatorCardLayout::gridColumnWidth(double gridWidth) {
    const double free = gridWidth - 2 * gridInset - (gridColumns - 1) * gridSpacing;
    return std::max(gridColumnMinWidth, free / gridColumns);
}

IndicatorCardLayout::GridPlacement IndicatorCardLayout::placeTiles(double gridWidth, const std::vector<double>& tileHeights) {
    const double column = gridColumnWidth(gridWidth);
    GridPlacement placement;
    double top = gridInset;
    for (std::size_t first = 0; first < tileHeights.size(); first += gridColumns) {
        const std::size_t end = std::min(tileHeights.size(), first + gridColumns);
        const double rowHeight = *std::max_element(tileHeights.begin() + std::ptrdiff_t(first), tileHeights.begin() + std::ptrdiff_t(end));
        if (first > 0) top += gridSpacing;
        for (std::size_t i = first; i < end; ++i) {
            const double x = gridInset + double(i - first) * (column + gridSpacing);
            placement.tiles.push_back({x, top + (rowHeight - tileHeights[i]) / 2, column, tileHeights[i]});
        }
        top += rowHeight;
    }
    placement.height = top + gridInset;
    return placement;
}

bool IndicatorCardLayout::streamingAvailable(EnginePreference live, bool streamingModelOnDisk) {
    return live != EnginePreference::parakeetTdtV3 || streamingModelOnDisk;
}

bool IndicatorCardLayout::tileDisabled(OverlayVariant variant, bool streamingAvailable) {
    return !streamingAvailable && std::find(streamingVariants.begin(), streamingVariants.end(), variant) != streamingVariants.end();
}

std::string IndicatorCardLayout::variantSubtitle(OverlayVariant variant) {
    return variantSubtitlePrefix + std::string(variantDescription(variant));
}

std::string IndicatorCardLayout::partialsDescription(EnginePreference live, bool streamingModelOnDisk) {
    std::string text = "Stream live words into the overlay as they're recognized. ";
    switch (live) {
        case EnginePreference::appleSpeech:
            return text + "The on-device recognizer streams partials directly.";
        case EnginePreference::parakeetStreaming:
            return text + "Parakeet Streaming (Nemotron) emits cache-aware partials.";
        case EnginePreference::parakeetTdtV3:
            break;
    }
    if (streamingModelOnDisk) return text + "Parakeet TDT v3 is file-based, but Nemotron is loaded as a partials side-car (hybrid mode).";
    return text + "Parakeet TDT v3 is file-based - add Parakeet Streaming in the Engines pane to enable partials (hybrid mode).";
}

}  // namespace velto
