#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "velto/core/ScreenGeometry.h"
#include "velto/core/kit/Animator.h"
#include "velto/core/kit/LinearGradient.h"
#include "velto/core/kit/Rgba.h"
#include "velto/core/kit/TextRole.h"

namespace velto {

// The transcript popup's measures, colours, texts and placement, apart from
// its widgets.
struct TranscriptPopupLayout {
    static constexpr double cardWidth = 460;
    static constexpr double outerPadding = 10;  // room for the card's shadow
    static constexpr double panelWidth = cardWidth + 2 * outerPadding;
    static constexpr double initialContentWidth = 460;
    static constexpr double initialContentHeight = 160;
    static constexpr double topOffsetFraction = 0.28;

    // The card.
    static constexpr double cornerRadius = 12;
    static constexpr double innerPadding = 20;
    static constexpr double rowSpacing = 14;
    static constexpr Rgba cardFill{0.105, 0.107, 0.117, 1};
    static constexpr Rgba cardBorder = Rgba::white(0.08);
    static constexpr double cardBorderWidth = 1;
    static constexpr Rgba shadowColor = Rgba::black(0.55);
    static constexpr double shadowRadius = 28;
    static constexpr double shadowOffsetY = 14;

    // Header row: title and close button.
    static constexpr const char* headerTitle = "TRANSCRIPT";
    static constexpr TextRole headerRole{.size = 10, .weight = FontWeight::semibold, .tracking = 1};
    static constexpr Rgba headerColor = Rgba::white(0.45);
    static constexpr const char* closeSymbol = "xmark";
    static constexpr TextRole closeRole{.size = 10, .weight = FontWeight::medium};
    static constexpr Rgba closeColor = Rgba::white(0.4);
    static constexpr double closeFrame = 20;

    // Transcript row.
    static constexpr TextRole transcriptRole{.size = 15, .lineSpacing = 3};
    static constexpr Rgba transcriptColor = Rgba::white(0.94);

    // Footer row: hint and Copy button.
    static constexpr const char* hint = "esc to dismiss   \u00B7   \u21B5 to copy";
    static constexpr TextRole hintRole{.size = 10, .design = FontDesign::monospaced};
    static constexpr Rgba hintColor = Rgba::white(0.32);
    static constexpr const char* copyTitle = "Copy";
    static constexpr const char* copySymbol = "doc.on.doc";
    static constexpr TextRole copySymbolRole{.size = 10, .weight = FontWeight::semibold};
    static constexpr TextRole copyTitleRole{.size = 12, .weight = FontWeight::semibold};
    static constexpr double copySpacing = 6;
    static constexpr double copyPaddingHorizontal = 12, copyPaddingVertical = 6;
    static constexpr double copyCornerRadius = 6;
    static constexpr Rgba copyForeground = Rgba::white();
    static constexpr Rgba copyBorder = Rgba::white(0.18);
    static constexpr double copyBorderWidth = 0.5;
    // The card's own constant; the same stops as the palette's gradient.
    static constexpr LinearGradient sonicGradient =
        LinearGradient::evenlySpaced({{0.36, 0.68, 0.85, 1}, {0.52, 0.36, 0.86, 1}, {0.78, 0.40, 0.66, 1}});

    static constexpr AnimationTiming fadeIn = AnimationTiming::easeOut(std::chrono::milliseconds(180));
    static constexpr AnimationTiming fadeOut = AnimationTiming::linear(std::chrono::milliseconds(120));

    // What the transcript row shows for the text.
    static std::string transcriptRowText(const std::string& text);

    // The panel's origin (bottom-left origin coordinates): centred
    // horizontally on the main screen's visible frame, its top edge 28 % of
    // the visible height below the top. Nothing without a main screen: the
    // panel is centred then.
    static std::optional<Point> panelOrigin(const std::optional<Rect>& mainScreenVisibleFrame, Size panelSize);
    // The tallest the panel may be: from its top edge down to the bottom of
    // the visible frame, so the header and footer stay on screen and a long
    // transcript scrolls inside the card.
    static double maximumPanelHeight(const Rect& visibleFrame);
    // Without a screen the panel keeps below this.
    static constexpr double fallbackMaximumPanelHeight = 600;
};

}  // namespace velto
